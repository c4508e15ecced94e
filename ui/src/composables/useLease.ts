// Holds the record an edit form has open, renews the hold, gives it back,
// and says when somebody else holds it. Every hold call of one form runs
// through one chain, so a release, a take and a renewal never overlap.
import { getActivePinia } from 'pinia'
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { leaseAcquire, leaseRelease, leaseRenew } from '../api/leases'
import type { HoldKind } from '../api/types'
import { BoundaryError } from '../lib/api'
import { useMultiuserStore } from '../stores/multiuser'

export const RENEW_MS = 20_000

export type RegainedAt = 'acquire' | 'renew'

export interface LeaseState {
  held: Ref<boolean>
  pending: Ref<boolean>
  heldBy: Ref<string | null>
  message: Ref<string | null>
  retry: () => Promise<void>
}

export interface LeaseOptions {
  onRegained?: (recordId: string, where: RegainedAt) => void
}

export function useLease(
  kind: HoldKind,
  recordId: () => string | null | undefined,
  options: LeaseOptions = {},
): LeaseState {
  const held = ref(false)
  const pending = ref(false)
  const heldBy = ref<string | null>(null)
  const message = ref<string | null>(null)

  let holding: string | null = null
  let refusal: { id: string; where: RegainedAt } | null = null
  let stopped = false
  let timer: ReturnType<typeof setInterval> | null = null
  let chain: Promise<void> = Promise.resolve()

  const wanted = () => (stopped ? null : recordId() || null)

  function enqueue(step: () => Promise<void>): Promise<void> {
    chain = chain.then(step, step).catch(() => {})
    return chain
  }

  function reset() {
    held.value = false
    pending.value = false
    heldBy.value = null
    message.value = null
    refusal = null
  }

  function show(e: unknown) {
    held.value = false
    if (e instanceof BoundaryError) {
      message.value = e.message
      heldBy.value = e.detail.kind === 'busy' ? (e.detail.holder ?? null) : null
    } else {
      message.value = `This could not be opened for editing: ${e instanceof Error ? e.message : String(e)}`
      heldBy.value = null
    }
  }

  function stopTimer() {
    if (timer) clearInterval(timer)
    timer = null
  }

  function startTimer() {
    if (timer || stopped) return
    timer = setInterval(() => void enqueue(renew), RENEW_MS)
  }

  async function sync(): Promise<void> {
    const want = wanted()
    if (holding && holding !== want) {
      const old = holding
      holding = null
      held.value = false
      await leaseRelease(kind, old).catch(() => {})
    }
    if (!want) {
      stopTimer()
      reset()
      return
    }
    if (holding === want) return
    if (refusal && refusal.id !== want) reset()
    const before = refusal
    pending.value = true
    try {
      await leaseAcquire(kind, want)
      holding = want
      if (wanted() === want) {
        held.value = true
        heldBy.value = null
        message.value = null
        refusal = null
        if (before && before.id === want) options.onRegained?.(want, before.where)
      }
    } catch (e) {
      if (wanted() === want) {
        refusal = { id: want, where: 'acquire' }
        show(e)
      }
    } finally {
      pending.value = false
      startTimer()
    }
  }

  async function renew(): Promise<void> {
    const want = wanted()
    if (!want) return
    if (holding !== want) return sync()
    try {
      await leaseRenew(kind, want)
    } catch (e) {
      if (e instanceof BoundaryError && holding === want) {
        holding = null
        refusal = { id: want, where: 'renew' }
        show(e)
      }
    }
  }

  watch(
    () => wanted(),
    () => void enqueue(sync),
    { immediate: true },
  )

  // A refused form tries again as soon as the notices say a hold was given
  // back, instead of waiting for its next tick.
  const pinia = getActivePinia()
  if (pinia) {
    const multiuser = useMultiuserStore(pinia)
    watch(
      () => multiuser.freedTick,
      () => {
        if (refusal && wanted() === refusal.id && holding === null) void enqueue(sync)
      },
    )
  }

  onBeforeUnmount(() => {
    stopped = true
    stopTimer()
    void enqueue(sync)
  })

  return { held, pending, heldBy, message, retry: () => enqueue(sync) }
}
