import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAccountsStore } from '../../stores/accounts'
import { installFakeCore, refusal, type FakeCore } from '../../testing/fakeCore'
import BankSyncSection from './BankSyncSection.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_setting', () => JSON.stringify({ accessUrl: 'keychain', accountMappings: [] }))
  core.onDirect('forget_bank_access_url', () => null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.confirm = vi.fn(() => true)
})
afterEach(() => {
  delete (window as any).__VK_IPC__
  vi.restoreAllMocks()
})

describe('Bank Sync disconnect', () => {
  it('takes the access URL out of the keychain even when the settings row cannot be removed', async () => {
    core.on('delete_setting', () => refusal('forbidden', 'Only the computer that holds the budget can change this.'))
    const w = mount(BankSyncSection)
    await flushPromises()
    await w.get('[data-test="bank-disconnect"]').trigger('click')
    await flushPromises()
    expect(core.direct.map((c) => c.command)).toContain('forget_bank_access_url')
    expect(w.text()).toContain('SimpleFIN disconnected.')
  })
})

describe('Bank Sync account mapping', () => {
  it('says why the accounts to map to could not be loaded, above the mappings', async () => {
    core.on('get_setting', () =>
      JSON.stringify({
        accessUrl: 'keychain',
        accountMappings: [
          { simplefinAccountId: 's1', simplefinAccountName: 'Bank Checking', simplefinInstitution: 'Bank' },
        ],
      }),
    )
    core.on('get_accounts', () => refusal('internal', 'The host went away.'))
    await useAccountsStore().fetchAccounts()
    const w = mount(BankSyncSection, { attachTo: document.body })
    await flushPromises()
    await w.get('[data-test="bank-manage"]').trigger('click')
    await flushPromises()
    const mapping = document.querySelector('[data-test="bank-mapping"]')!
    expect(mapping.querySelector('[data-test="load-error"]')?.textContent).toBe(
      'The accounts could not be loaded.The host went away.',
    )
    expect(mapping.querySelectorAll('[data-test="bank-mapping-row"]')).toHaveLength(1)
    w.unmount()
  })
})
