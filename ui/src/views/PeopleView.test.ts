import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { idleStatus, useMultiuserStore } from '../stores/multiuser'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import PeopleView from './PeopleView.vue'

let core: FakeCore
let people: any[]
const person = (id: string, display_name: string, grants: object, is_owner = false, is_active = true) => ({
  id,
  login: display_name.toLowerCase(),
  display_name,
  is_owner,
  is_active,
  grants,
  row_version: 1,
})
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.onDirect('hosting_status', () => idleStatus())
  people = [person('u3', 'Al', {}, false, false), person('u2', 'Bob', { money: 'read' }), person('u1', 'ann', {}, true)]
  core.on('list_users', () => people)
})
afterEach(() => {
  document.body.innerHTML = ''
  delete (window as any).__VK_IPC__
})

async function open() {
  const w = mount(PeopleView)
  await flushPromises()
  return w
}
const names = (w: Awaited<ReturnType<typeof open>>) => w.findAll('[data-test="person-name"]').map((n) => n.text())

describe('PeopleView', () => {
  it('lists active people first, owners first, with their summaries', async () => {
    const w = await open()
    expect(core.direct.map((c) => c.command)).toEqual(['hosting_status'])
    expect(names(w)).toEqual(['ann', 'Bob', 'Al'])
    expect(w.findAll('[data-test="person-summary"]').map((n) => n.text())).toEqual([
      'Administrator',
      'Money (view)',
      'No access',
    ])
    expect(w.findAll('[data-test="toggle-active"]').map((n) => n.text())).toEqual([
      'Deactivate',
      'Deactivate',
      'Reactivate',
    ])
  })

  it('adds a person with a preset; a refusal keeps the form open with its values', async () => {
    core.on('create_user', () => refusal('invalid', 'Password must be at least 8 characters.'))
    const w = await open()
    await w.get('[data-test="add-person"]').trigger('click')
    await w.get('[data-test="add-name"]').setValue(' Cy ')
    await w.get('[data-test="add-login"]').setValue(' cy ')
    await w.get('[data-test="add-password"]').setValue('short')
    await w.get('[data-test="preset-full"]').trigger('click')
    await w.get('[data-test="add-submit"]').trigger('click')
    await flushPromises()
    expect(core.calls.at(-1)).toEqual({
      command: 'create_user',
      args: {
        login: 'cy',
        displayName: 'Cy',
        password: 'short',
        isOwner: false,
        grants: { money: 'write', planning: 'write', structure: 'write', reports: 'read' },
      },
    })
    expect(w.get('[data-test="people-error"]').text()).toBe('Password must be at least 8 characters.')
    expect((w.get('[data-test="add-name"]').element as HTMLInputElement).value).toBe(' Cy ')

    core.on('create_user', () => ({ id: 'u4' }))
    await w.get('[data-test="preset-administrator"]').trigger('click')
    await w.get('[data-test="add-submit"]').trigger('click')
    await flushPromises()
    expect(core.calls.find((c, i) => i > 1 && c.command === 'create_user' && c.args.isOwner)?.args.grants).toEqual({})
    expect(w.get('[data-test="people-success"]').element.textContent).toBe(' Cy  can now sign in.')
    expect(w.find('[data-test="add-form"]').exists()).toBe(false)
  })

  it('a person matching no preset opens in the area table; saving sends what the table holds', async () => {
    core.on('set_user_grants', () => ({ updated: true }))
    const w = await open()
    await w.findAll('[data-test="change-access"]')[1].trigger('click')
    expect(w.find('[data-test="area-table"]').exists()).toBe(true)
    expect(w.get('[data-test="access-panel"]').text()).toContain(
      'Takes effect at once, even if Bob is signed in right now.',
    )
    await w.get('[data-test="level-admin-read"]').trigger('change')
    await w.get('[data-test="access-save"]').trigger('click')
    await flushPromises()
    expect(core.calls.find((c) => c.command === 'set_user_grants')!.args).toEqual({
      userId: 'u2',
      grants: { money: 'read', admin: 'read' },
      isOwner: false,
    })
    expect(w.get('[data-test="people-success"]').text()).toBe("Bob's access was updated.")
    expect(w.find('[data-test="access-panel"]').exists()).toBe(false)
  })

  it("the add form and a person's panel open together keep their choices apart", async () => {
    const w = mount(PeopleView, { attachTo: document.body })
    await flushPromises()
    await w.get('[data-test="add-person"]').trigger('click')
    await w.get('[data-test="toggle-custom"]').trigger('click')
    await w.findAll('[data-test="change-access"]')[1].trigger('click')
    const tables = w.findAll('[data-test="area-table"]')
    expect(tables).toHaveLength(2)
    const money = (t: number, level: string) =>
      tables[t].get(`[data-test="level-money-${level}"]`).element as HTMLInputElement
    // Add form: Records spending's money "write"; Bob: money "read".
    expect([money(0, 'write').checked, money(1, 'read').checked]).toEqual([true, true])
    expect(money(0, 'write').name).not.toBe(money(1, 'write').name)
    money(0, 'none').click()
    await flushPromises()
    expect([money(0, 'none').checked, money(1, 'read').checked]).toEqual([true, true])
    money(1, 'write').click()
    await flushPromises()
    expect([money(0, 'none').checked, money(1, 'write').checked]).toEqual([true, true])
    w.unmount()
  })

  it('one panel at a time; removing asks first, and a cancelled question sends nothing', async () => {
    const w = await open()
    await w.findAll('[data-test="change-access"]')[0].trigger('click')
    await w.findAll('[data-test="set-password"]')[0].trigger('click')
    expect([w.findAll('[data-test="access-panel"]').length, w.findAll('[data-test="password-panel"]').length]).toEqual([
      0, 1,
    ])
    window.confirm = vi.fn(() => false)
    await w.findAll('[data-test="remove-person"]')[1].trigger('click')
    expect(window.confirm).toHaveBeenCalledWith(
      'Remove Bob? They will be signed out at once and cannot sign in again. What they recorded stays in the budget.',
    )
    expect(core.commands()).not.toContain('delete_user')
  })

  it('reloads when people change elsewhere, and shows a denied list in place of everything', async () => {
    const w = await open()
    people = [...people, person('u5', 'Dee', {})]
    useMultiuserStore().peopleTick += 1
    await flushPromises()
    expect(names(w)).toContain('Dee')

    core.on('list_users', () =>
      refusal('denied', 'Bob needs read access to Admin to do that, but currently has no access.'),
    )
    useMultiuserStore().peopleTick += 1
    await flushPromises()
    expect(w.get('[data-test="people-load-error"]').text()).toBe(
      'Bob needs read access to Admin to do that, but currently has no access.',
    )
    expect(w.find('[data-test="add-person"]').exists()).toBe(false)
    expect(w.findAll('[data-test="person"]')).toHaveLength(0)
  })
})
