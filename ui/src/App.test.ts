import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from './App.vue'
import { useMultiuserStore } from './stores/multiuser'
import { installFakeCore, type FakeCore } from './testing/fakeCore'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_setting', ({ key }) => (key === 'user_agreement_accepted' ? 'true' : '1.1'))
  core.onDirect('get_location_warning', () => null)
})
afterEach(() => delete (window as any).__VK_IPC__)

const hosting = {
  hosting: true,
  connected: false,
  connected_people: [{ person: 'Ann', computer: 'Desk' }],
  connected_to: null,
  signed_in_as: null,
  saved_host: null,
  lost: false,
  lost_reason: null,
}

describe('the hosting banner', () => {
  it('stays after a status read fails: who is connected is still the last known', async () => {
    core.onDirect('hosting_status', () => hosting)
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/', component: { template: '<p>home</p>' } }],
    })
    const w = mount(App, { global: { plugins: [router] } })
    await flushPromises()
    expect(w.get('[data-test="sharing-banner"] span').text()).toBe('Ann on Desk is also working in this budget.')
    core.onDirect('hosting_status', () => Promise.reject(new Error('The status could not be read.')))
    const multiuser = useMultiuserStore()
    await multiuser.refreshStatus().catch(() => {})
    await flushPromises()
    expect(multiuser.statusError).not.toBeNull()
    expect(w.get('[data-test="sharing-banner"] span').text()).toBe('Ann on Desk is also working in this budget.')
    w.unmount()
  })
})
