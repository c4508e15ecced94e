import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { RefusalKind } from '../composables/useSaveRefusal'
import type { Account, Transaction } from '../api/types'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import AccountEditModal from './accounts/AccountEditModal.vue'
import SaveRefusalNotice from './SaveRefusalNotice.vue'
import SplitTransactionModal from './transactions/SplitTransactionModal.vue'
import { wholeAccount, wholeTransaction } from '../testing/records'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
})
afterEach(() => {
  document.body.innerHTML = ''
  delete (window as any).__VK_IPC__
})

const account: Account = wholeAccount({
  id: 'a1',
  name: 'Main',
  account_type: 'checking',
  starting_balance: '1000.00',
  balance: '900.00',
  currency: 'USD',
  is_active: true,
  row_version: 3,
})

describe('the account edit form', () => {
  it("under another person's hold shows who holds it and stays read-only", async () => {
    core.on('lease_acquire', () =>
      refusal('busy', 'Sam is editing this account right now.', { record: 'account', holder: 'Sam' }),
    )
    core.on('lease_release', () => ({ held: false }))
    const w = mount(AccountEditModal, { props: { account } })
    await flushPromises()
    const notice = w.get('[data-test="edit-hold-notice"]').text()
    expect(notice).toContain('Sam is editing this account right now.')
    expect(notice).toContain(
      'You can look, but changes are paused until Sam has finished. This form opens up by itself when it is free.',
    )
    expect(w.get('fieldset').element.disabled).toBe(true)
    expect((w.get('[data-test="edit-save"]').element as HTMLButtonElement).disabled).toBe(true)
    await w.get('form').trigger('submit')
    expect(core.commands()).not.toContain('update_account')
  })

  it('once the hold is free it shows what the holder saved and saves over that version', async () => {
    core.on('lease_acquire', () =>
      refusal('busy', 'Sam is editing this account right now.', { record: 'account', holder: 'Sam' }),
    )
    core.on('get_accounts', () => [{ ...account, name: 'Joint', row_version: 4 }])
    core.on('update_account', ({ request }) => ({ ...account, ...request, row_version: 5 }))
    const w = mount(AccountEditModal, { props: { account } })
    await flushPromises()
    expect((w.get('[data-test="edit-name"]').element as HTMLInputElement).value).toBe('Main')
    core.on('lease_acquire', () => ({ held: true }))
    await w.get('[data-test="hold-retry"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-test="edit-hold-notice"]').exists()).toBe(false)
    expect(w.get('fieldset').element.disabled).toBe(false)
    expect((w.get('[data-test="edit-name"]').element as HTMLInputElement).value).toBe('Joint')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(core.calls.find((c) => c.command === 'update_account')!.args).toMatchObject({
      request: { name: 'Joint' },
      expected_row_version: 4,
    })
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('sends the moved starting balance only when the balance was changed', async () => {
    core.on('lease_acquire', () => ({ held: true }))
    core.on('lease_release', () => ({ held: false }))
    core.on('update_account', ({ request }) => ({ ...account, ...request }))
    const w = mount(AccountEditModal, { props: { account } })
    await flushPromises()
    await w.get('[data-test="edit-name"]').setValue('Main 2')
    await w.get('form').trigger('submit')
    await flushPromises()
    const first = core.calls.find((c) => c.command === 'update_account')!.args
    expect(first).toEqual({
      request: { id: 'a1', name: 'Main 2', account_type: 'checking', currency: 'USD' },
      expected_row_version: 3,
    })
    expect(w.emitted('close')).toHaveLength(1)

    const again = mount(AccountEditModal, { props: { account } })
    await flushPromises()
    await again.get('[data-test="edit-balance"]').setValue('950.25')
    await again.get('form').trigger('submit')
    await flushPromises()
    expect(core.calls.filter((c) => c.command === 'update_account')[1].args.request.starting_balance).toBe('1050.25')
  })

  it('a stale save keeps the dialog open with both choices', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    core.on('lease_acquire', () => ({ held: true }))
    core.on('update_account', () =>
      refusal('stale', 'This account was changed by someone else.', { record: 'account', expected: 3, actual: 4 }),
    )
    const w = mount(AccountEditModal, { props: { account } })
    await flushPromises()
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.emitted('close')).toBeUndefined()
    expect(w.get('[data-test="load-latest"]').text()).toBe('Load their version')
    expect(w.get('[data-test="keep-mine"]').text()).toBe('Keep my edits')
  })
})

describe('SaveRefusalNotice', () => {
  const props = (sentence: string | null, kind: RefusalKind | null, note: string | null, reloading = false) => ({
    sentence,
    kind,
    note,
    reloading,
  })
  it.each([
    [
      'stale',
      true,
      'Refused. What you typed is still here and has not been saved. Load their version to see what changed, or keep your edits and save them over it.',
    ],
    ['deleted', false, 'Refused.Nothing you typed here has been saved.'],
    ['other', false, 'Refused.'],
  ] as const)('for %s', (kind, buttons, text) => {
    const w = mount(SaveRefusalNotice, { props: props('Refused.', kind, null) })
    expect(
      w
        .text()
        .replace(/\s+/g, ' ')
        .replace(/ Load their version Keep my edits$/, ''),
    ).toBe(text)
    expect(w.find('[data-test="load-latest"]').exists()).toBe(buttons)
  })
  it('answers its two buttons with "load-latest" and "keep-mine", and offers neither while reloading', async () => {
    const w = mount(SaveRefusalNotice, { props: props('Changed by someone else.', 'stale', null) })
    await w.get('[data-test="load-latest"]').trigger('click')
    await w.get('[data-test="keep-mine"]').trigger('click')
    expect([w.emitted('load-latest'), w.emitted('keep-mine')]).toEqual([[[]], [[]]])
    await w.setProps({ reloading: true })
    expect(w.get('[data-test="load-latest"]').text()).toBe('Loading…')
    expect(w.findAll('button').map((b) => (b.element as HTMLButtonElement).disabled)).toEqual([true, true])
  })
  it('shows the note alone, and nothing when there is neither', () => {
    expect(mount(SaveRefusalNotice, { props: props(null, null, 'Kept.') }).text()).toBe('Kept.')
    expect(mount(SaveRefusalNotice, { props: props(null, null, null) }).html()).toBe('<!--v-if-->')
  })
})

describe('SplitTransactionModal', () => {
  const tx = (amount: string): Transaction =>
    wholeTransaction({
      id: 't',
      account_id: 'a',
      transaction_type: 'expense',
      amount,
      date: '2026-03-01',
      description: 'Shop',
      status: 'cleared',
      is_split: false,
      row_version: 1,
    })
  it('132.57 opens balanced as 66.29 + 66.28 and may be saved at once; a part off by a cent offers the remainder', async () => {
    const w = mount(SplitTransactionModal, { props: { transaction: tx('132.57') } })
    const amounts = () => w.findAll('[data-test="split-amount"]').map((i) => (i.element as HTMLInputElement).value)
    expect(amounts()).toEqual(['66.29', '66.28'])
    expect(w.get('[data-test="split-balance"]').text()).toBe('✓ Balanced')
    expect((w.get('[data-test="split-save"]').element as HTMLButtonElement).disabled).toBe(false)
    expect(w.find('[data-test="split-remove"]').exists()).toBe(false)
    await w.findAll('[data-test="split-amount"]')[1].setValue('66.29')
    expect(w.get('[data-test="split-balance"]').text()).toBe('⚠ Remaining: -$0.01')
    expect((w.get('[data-test="split-save"]').element as HTMLButtonElement).disabled).toBe(true)
    await w.findAll('[data-test="split-fill"]')[1].trigger('click')
    expect(w.get('[data-test="split-balance"]').text()).toBe('✓ Balanced')
    expect(w.find('[data-test="split-fill"]').exists()).toBe(false)
  })

  it('a part of a fraction of a cent says so and keeps Save off though the parts add up', async () => {
    const w = mount(SplitTransactionModal, { props: { transaction: tx('132.57') } })
    await w.findAll('[data-test="split-amount"]')[0].setValue('66.285')
    await w.findAll('[data-test="split-amount"]')[1].setValue('66.285')
    expect(w.get('[data-test="split-balance"]').text()).toBe('✓ Balanced')
    expect(w.findAll('[data-test="split-amount-error"]').map((e) => e.text())).toEqual([
      'Use at most two decimal places (whole cents), such as 12.50.',
      'Use at most two decimal places (whole cents), such as 12.50.',
    ])
    expect((w.get('[data-test="split-save"]').element as HTMLButtonElement).disabled).toBe(true)
  })
})
