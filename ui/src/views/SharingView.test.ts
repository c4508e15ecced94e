import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { idleStatus } from '../stores/multiuser'
import { installFakeCore, type FakeCore } from '../testing/fakeCore'
import SharingView from './SharingView.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('news_catch_up', () => ({ status: 'notices', notices: [], mark: { run: 'r', seq: 0 } }))
  core.on('list_users', () => [])
  core.on('list_devices', () => [])
  core.on('maintenance_status', () => null)
  core.onDirect('discover_hosts', () => [])
})
afterEach(() => {
  document.body.innerHTML = ''
  delete (window as any).__VK_IPC__
})

async function open() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:any(.*)', component: { template: '<div />' } }],
  })
  const w = mount(SharingView, { global: { plugins: [router] } })
  await flushPromises()
  return w
}

const saved = {
  address: '127.0.0.1:7420',
  fingerprint_groups: 'ABCD 1234',
  label: 'Lap',
  last_login: null as string | null,
}

describe('SharingView', () => {
  it('hosting shows the first address, offers the others and names the firewall port', async () => {
    const seatAt = (ago: number) => new Date(Date.now() - ago).toISOString()
    core.onDirect('hosting_status', () => ({
      ...idleStatus(),
      hosting: true,
      addresses: ['192.168.1.20:7420', '10.0.0.5:7420'],
      address: '192.168.1.20:7420',
      fingerprint_groups: 'ABCD EF01',
      connected_people: [{ person: 'Ann', computer: 'Lap', connected_at: seatAt(0), last_active_at: seatAt(90_000) }],
    }))
    core.on('list_users', () => [
      { id: 'u1', display_name: 'Ann', is_active: true },
      { id: 'u2', display_name: 'Bo', is_active: false },
    ])
    core.onDirect('open_pairing', () => 'K7P2QX9M')
    const w = await open()
    expect(w.get('[data-test="host-address"]').text()).toBe('Others can connect to 192.168.1.20:7420')
    expect(w.get('[data-test="other-addresses"]').text()).toContain('try 10.0.0.5:7420.')
    expect(w.get('[data-test="firewall"]').text()).toBe(
      'If a firewall is running here, allow incoming TCP connections on port 7420.',
    )
    expect(w.get('[data-test="seat"]').text()).toBe('Ann on Lapactive 2 min ago')
    expect(w.get('[data-test="people-count"]').text()).toBe('1 person can sign in from another computer.')
    expect(w.get('[data-test="people-link"]').text()).toBe('Manage people')
    expect(core.commands()).toEqual(
      expect.arrayContaining(['news_catch_up', 'list_users', 'list_devices', 'maintenance_status']),
    )

    expect(w.get('[data-test="open-pairing"]').text()).toBe('Start pairing')
    await w.get('[data-test="open-pairing"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="pairing-code"]').text()).toBe('K7P2QX9M')
    expect(w.get('[data-test="open-pairing"]').text()).toBe('New code')
    w.unmount()
  })

  it('with no network the firewall line still names 7420; a failed list load is said, not hidden', async () => {
    core.onDirect('hosting_status', () => ({ ...idleStatus(), hosting: true }))
    core.on('list_devices', () => Promise.reject('The host did not answer.'))
    const w = await open()
    expect(w.find('[data-test="no-network"]').exists()).toBe(true)
    expect(w.get('[data-test="firewall"]').text()).toContain('on port 7420.')
    expect(w.get('[data-test="lists-error"]').text()).toContain('The host did not answer.')
    expect(w.get('[data-test="people-link"]').text()).toBe('Add people')
    w.unmount()
  })

  it('a refused pairing keeps what was typed and says why', async () => {
    core.onDirect('hosting_status', () => idleStatus())
    core.onDirect('pair_with_host', () => Promise.reject('That pairing code is not right.'))
    const w = await open()
    expect(core.direct.map((c) => c.command)).toContain('discover_hosts')
    expect(w.find('[data-test="nobody-found"]').exists()).toBe(true)
    await w.get('[data-test="join-address"]').setValue('127.0.0.1:7420')
    await w.get('[data-test="join-code"]').setValue('WRONG123')
    await w.get('[data-test="join-label"]').setValue('Kitchen')
    await w.get('[data-test="pair"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="sharing-notice"]').text()).toBe('Could not pair: That pairing code is not right.')
    expect(core.direct.at(-1)).toEqual({
      command: 'pair_with_host',
      args: { request: { address: '127.0.0.1:7420', code: 'WRONG123', label: 'Kitchen' } },
    })
    expect([
      (w.get('[data-test="join-address"]').element as HTMLInputElement).value,
      (w.get('[data-test="join-code"]').element as HTMLInputElement).value,
      (w.get('[data-test="join-label"]').element as HTMLInputElement).value,
    ]).toEqual(['127.0.0.1:7420', 'WRONG123', 'Kitchen'])
  })

  it('the first sign-in waits for the identity to be confirmed; an empty changed address sends null', async () => {
    core.onDirect('hosting_status', () => ({ ...idleStatus(), saved_host: saved }))
    core.onDirect('connect_to_host', () => ({
      ...idleStatus(),
      connected: true,
      signed_in_as: 'Ann',
      saved_host: { ...saved, last_login: 'ann' },
    }))
    const w = await open()
    expect(w.get('[data-test="saved-identity"]').text()).toBe('Host identity: ABCD 1234')
    await w.get('[data-test="sign-in-login"]').setValue('ann')
    await w.get('[data-test="sign-in-password"]').setValue('Secret123')
    expect(w.get('[data-test="sign-in"]').attributes('disabled')).toBeDefined()
    await w.get('[data-test="sign-in-password"]').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(core.direct.map((c) => c.command)).not.toContain('connect_to_host')

    await w.get('[data-test="confirm-identity"]').setValue(true)
    await w.get('[data-test="address-changed"]').trigger('click')
    await w.get('[data-test="changed-address"]').setValue('')
    await w.get('[data-test="sign-in"]').trigger('click')
    await flushPromises()
    expect(core.direct.find((c) => c.command === 'connect_to_host')!.args).toEqual({
      request: { login: 'ann', password: 'Secret123', address: null },
    })
    expect(w.get('[data-test="connected-as"]').text()).toBe('Connected as Ann')
    w.unmount()
  })

  it('a host signed in to before fills the login and asks nothing more', async () => {
    core.onDirect('hosting_status', () => ({ ...idleStatus(), saved_host: { ...saved, last_login: 'bo' } }))
    const w = await open()
    expect((w.get('[data-test="sign-in-login"]').element as HTMLInputElement).value).toBe('bo')
    expect(w.find('[data-test="confirm-identity"]').exists()).toBe(false)
    await w.get('[data-test="sign-in-password"]').setValue('x')
    expect(w.get('[data-test="sign-in"]').attributes('disabled')).toBeUndefined()
    window.confirm = vi.fn(() => false)
    await w.get('[data-test="forget-host"]').trigger('click')
    expect(window.confirm).toHaveBeenCalledWith('Forget this host? Joining it again will need a new pairing code.')
    expect(core.direct.map((c) => c.command)).not.toContain('forget_saved_host')
  })
})
