import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { useMultiuserStore } from '../stores/multiuser'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import { RENEW_MS, useLease, type LeaseState } from './useLease'

let core: FakeCore
beforeEach(() => {
  vi.useFakeTimers()
  core = installFakeCore()
  core.on('lease_acquire', () => ({ held: true }))
  core.on('lease_renew', () => ({ held: true }))
  core.on('lease_release', () => ({ held: false }))
})
afterEach(() => {
  vi.useRealTimers()
  delete (window as any).__VK_IPC__
})

const BUSY = 'Sam is editing this account right now.'
const busy = () => refusal('busy', BUSY, { record: 'account', holder: 'Sam' })

function mountLease(id: ReturnType<typeof ref<string | null>>, onRegained = vi.fn()) {
  let lease!: LeaseState
  const wrapper = mount(
    defineComponent({
      setup() {
        lease = useLease('account', () => id.value, { onRegained })
        return () => h('div')
      },
    }),
  )
  return { wrapper, lease: () => lease, onRegained }
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve()
  await nextTick()
}
const sent = () => core.calls.map((c) => `${c.command}:${c.args.recordId}`)

describe('useLease', () => {
  it('takes the hold, renews it every 20 s and gives it back on teardown', async () => {
    const id = ref<string | null>('a1')
    const { wrapper, lease } = mountLease(id)
    await settle()
    expect(lease().held.value).toBe(true)
    await vi.advanceTimersByTimeAsync(RENEW_MS - 1)
    expect(sent()).toEqual(['lease_acquire:a1'])
    await vi.advanceTimersByTimeAsync(1)
    await vi.advanceTimersByTimeAsync(RENEW_MS)
    expect(sent()).toEqual(['lease_acquire:a1', 'lease_renew:a1', 'lease_renew:a1'])
    wrapper.unmount()
    await settle()
    await vi.advanceTimersByTimeAsync(RENEW_MS * 3)
    expect(sent()).toEqual(['lease_acquire:a1', 'lease_renew:a1', 'lease_renew:a1', 'lease_release:a1'])
  })

  it('switching records releases the old one before taking the new one', async () => {
    const id = ref<string | null>('a1')
    mountLease(id)
    await settle()
    id.value = 'b2'
    await settle()
    expect(sent()).toEqual(['lease_acquire:a1', 'lease_release:a1', 'lease_acquire:b2'])
  })

  it('a busy refusal shows the holder and is tried again every 20 s until it is free', async () => {
    core.on('lease_acquire', busy)
    const id = ref<string | null>('a1')
    const { lease, onRegained } = mountLease(id)
    await settle()
    expect([lease().held.value, lease().message.value, lease().heldBy.value]).toEqual([false, BUSY, 'Sam'])
    await vi.advanceTimersByTimeAsync(RENEW_MS)
    expect(sent()).toEqual(['lease_acquire:a1', 'lease_acquire:a1'])
    expect(onRegained).not.toHaveBeenCalled()
    core.on('lease_acquire', () => ({ held: true }))
    await vi.advanceTimersByTimeAsync(RENEW_MS)
    expect([lease().held.value, lease().message.value, lease().heldBy.value]).toEqual([true, null, null])
    expect(onRegained).toHaveBeenCalledWith('a1', 'acquire')
  })

  it('a refused form tries again as soon as a notice says a hold was given back', async () => {
    setActivePinia(createPinia())
    core.on('news_catch_up', () => ({
      status: 'notices',
      mark: { run: 'r', seq: 2 },
      notices: [{ kind: 'record_freed', record_kind: 'account', record_id: 'a1' }],
    }))
    core.on('lease_acquire', busy)
    const { lease, onRegained } = mountLease(ref<string | null>('a1'))
    await settle()
    core.on('lease_acquire', () => ({ held: true }))
    await useMultiuserStore().catchUp()
    await settle()
    expect(sent()).toEqual(['lease_acquire:a1', 'news_catch_up:undefined', 'lease_acquire:a1'])
    expect(lease().held.value).toBe(true)
    expect(onRegained).toHaveBeenCalledWith('a1', 'acquire')
  })

  it('a refused renewal makes the form read-only and the next take reports "renew"', async () => {
    const id = ref<string | null>('a1')
    const { lease, onRegained } = mountLease(id)
    await settle()
    core.on('lease_renew', busy)
    await vi.advanceTimersByTimeAsync(RENEW_MS)
    expect([lease().held.value, lease().heldBy.value]).toEqual([false, 'Sam'])
    await lease().retry()
    expect(lease().held.value).toBe(true)
    expect(onRegained).toHaveBeenCalledWith('a1', 'renew')
  })

  it('a renewal lost to a transport failure keeps the form editable', async () => {
    const id = ref<string | null>('a1')
    const { lease } = mountLease(id)
    await settle()
    core.on('lease_renew', () => {
      throw new Error('socket closed')
    })
    await vi.advanceTimersByTimeAsync(RENEW_MS)
    expect([lease().held.value, lease().message.value]).toEqual([true, null])
  })

  it('a transport failure while taking is shown with its text', async () => {
    ;(window as any).__VK_IPC__.invoke = async () => {
      throw 'Lost the host.'
    }
    const { lease } = mountLease(ref<string | null>('a1'))
    await settle()
    expect([lease().held.value, lease().message.value, lease().heldBy.value]).toEqual([
      false,
      'This could not be opened for editing: Lost the host.',
      null,
    ])
  })

  it('a reply for a record the form has left changes nothing, and the hold is given back', async () => {
    let answer!: (v: unknown) => void
    core.on('lease_acquire', (args) => (args.recordId === 'a1' ? new Promise((r) => (answer = r)) : { held: true }))
    const id = ref<string | null>('a1')
    const { lease } = mountLease(id)
    await settle()
    expect(lease().pending.value).toBe(true)
    id.value = null
    await settle()
    answer({ held: true })
    await settle()
    expect([lease().held.value, lease().message.value]).toEqual([false, null])
    expect(sent()).toEqual(['lease_acquire:a1', 'lease_release:a1'])
  })
})
