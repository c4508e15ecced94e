import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import SettingsView from './SettingsView.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  core = installFakeCore()
  core.on('get_encryption_status', () => ({ enabled: false, unlocked: false }))
  core.on('get_accounts', () => [])
  core.on('get_setting', () => null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  delete (window as any).__VK_IPC__
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('SettingsView messages', () => {
  it("a failure after a success stays: the success's timer does not wipe it", async () => {
    vi.useFakeTimers()
    core.on('send_bill_notification', () => refusal('internal', 'No notification service.'))
    const w = mount(SettingsView)
    await flushPromises()
    await w.get('[data-test="settings-save"]').trigger('click')
    expect(w.get('[data-test="notify-message"]').text()).toBe('Settings saved successfully!')
    await vi.advanceTimersByTimeAsync(1000)
    await w.get('[data-test="notify-test"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="notify-message"]').text()).toBe('Failed to send notification. Check permissions.')
    await vi.advanceTimersByTimeAsync(5000)
    expect(w.get('[data-test="notify-message"]').text()).toBe('Failed to send notification. Check permissions.')
    // A success still fades by itself.
    await w.get('[data-test="settings-save"]').trigger('click')
    await vi.advanceTimersByTimeAsync(3000)
    expect(w.find('[data-test="notify-message"]').exists()).toBe(false)
  })

  it("a refused lock password shows the sentence and then the core's reason", async () => {
    core.on('enable_encryption', () => refusal('invalid', 'Password must contain uppercase, lowercase, and a number'))
    const w = mount(SettingsView)
    await flushPromises()
    await w.get('[data-test="lock-password"]').setValue('abcdefgh')
    await w.get('[data-test="lock-confirm"]').setValue('abcdefgh')
    await w.get('[data-test="lock-enable"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="lock-error"]').text()).toBe(
      'Failed to enable the password lock. Please try again. Password must contain uppercase, lowercase, and a number.',
    )
    expect(w.get('[data-test="lock-rule"]').text()).toBe(
      'At least 8 characters, with an upper-case letter, a lower-case letter and a digit.',
    )
  })
})
