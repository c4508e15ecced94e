// Everything the interface knows about sharing: this computer's sharing
// status as the core reports it, the pairing code on display, the
// maintenance sign, and what the budget's change notices have said (who
// holds which record, and counters that rise when records or people change).
//
// While this computer hosts or is joined, the beat catches up on the
// notices every 5 seconds and whenever the core emits "news-nudge". At most
// one catch-up is in flight; requests that arrive meanwhile are folded into
// one more pass, so notices are applied in the order the core numbered them.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  closePairing as closePairingCommand,
  connectToHost as connectToHostCommand,
  disconnectFromHost,
  discoverHosts as discoverHostsCommand,
  forgetSavedHost as forgetSavedHostCommand,
  hostingStatus,
  newsCatchUp,
  openPairing as openPairingCommand,
  pairWithHost as pairWithHostCommand,
  setJoined,
  startHosting as startHostingCommand,
  stopHosting as stopHostingCommand,
} from '../lib/api'
import type { CatchUpReply, ConnectRequest, FoundHost, HostingStatus, Mark, Notice } from '../api/types'
import { listen, type UnlistenFn } from '../lib/ipc'
import { errorText } from './common'

export type {
  CatchUpReply,
  ConnectRequest,
  FoundHost,
  HostingStatus,
  Mark,
  Notice,
  SavedHostView,
  Seat,
} from '../api/types'

export const BEAT_MS = 5_000
export const DEFAULT_CLOSER = 'An administrator'
export const NUDGE_EVENT = 'news-nudge'

// The status of a computer that neither hosts nor is joined.
export function idleStatus(): HostingStatus {
  return {
    hosting: false,
    address: null,
    addresses: [],
    fingerprint: null,
    fingerprint_groups: null,
    pairing: false,
    connected: false,
    signed_in_as: null,
    connected_to: null,
    saved_host: null,
    lost: false,
    lost_reason: null,
    connected_people: [],
  }
}

export const busyKey = (kind: string, recordId: string) => `${kind}:${recordId}`

const present = (v: unknown): v is string => typeof v === 'string' && v !== ''

export const useMultiuserStore = defineStore('multiuser', () => {
  const status = ref<HostingStatus>(idleStatus())
  const pairingCode = ref<string | null>(null)
  const maintenanceClosedBy = ref<string | null>(null)
  const error = ref<string | null>(null)
  const busy = ref<Record<string, string>>({})
  const changeTick = ref(0)
  const peopleTick = ref(0)
  const needsFullRefresh = ref(false)
  // Counts the notices that freed a hold: an edit form that was refused a
  // record tries again at once instead of waiting for its next tick.
  const freedTick = ref(0)
  // The text of the last failed status refresh, until one succeeds: while
  // it is set, the people the status lists may no longer be connected.
  const statusError = ref<string | null>(null)
  // The text of the last failed catch-up, until one succeeds: while it is
  // set, the holds and people shown may be out of date.
  const noticeError = ref<string | null>(null)

  const isSharing = computed(() => status.value.hosting || status.value.connected)
  const isClosed = computed(() => maintenanceClosedBy.value !== null)
  const holderOf = (kind: string, recordId: string): string | null => busy.value[busyKey(kind, recordId)] ?? null

  let lastMark: Mark | null = null
  let timer: ReturnType<typeof setInterval> | null = null
  let unlisten: UnlistenFn | null = null
  let listening = false
  let inFlight: Promise<void> | null = null
  let onceMore = false

  const beatOn = () => timer !== null

  function accept(next: HostingStatus): HostingStatus {
    status.value = next
    return next
  }

  // Runs a hosting, pairing or sign-in command: its failure is kept in
  // `error` and passed on.
  async function recorded<T>(work: () => Promise<T>): Promise<T> {
    error.value = null
    try {
      return await work()
    } catch (e) {
      error.value = errorText(e)
      throw e
    }
  }

  async function refreshStatus(): Promise<HostingStatus> {
    try {
      const next = accept(await hostingStatus())
      statusError.value = null
      setJoined(next.connected)
      return next
    } catch (e) {
      statusError.value = errorText(e)
      throw e
    }
  }

  function discoverHosts(): Promise<FoundHost[]> {
    return discoverHostsCommand()
  }

  async function startHosting(port?: number | null): Promise<HostingStatus> {
    // Hosting after a lost connection works on this computer's own budget:
    // whatever the screens kept of the other host's is read again.
    const leftAHost = status.value.lost || status.value.connected
    const next = await recorded(() => startHostingCommand(port ?? null))
    accept(next)
    if (leftAHost) {
      setJoined(next.connected)
      needsFullRefresh.value = true
      changeTick.value += 1
    }
    startBeat()
    return next
  }

  async function stopHosting(): Promise<HostingStatus> {
    const next = accept(await stopHostingCommand())
    pairingCode.value = null
    stopBeat()
    return next
  }

  async function openPairing(): Promise<string> {
    const code = await recorded(() => openPairingCommand())
    pairingCode.value = code
    await refreshStatus()
    return code
  }

  async function closePairing(): Promise<void> {
    await closePairingCommand()
    pairingCode.value = null
    await refreshStatus()
  }

  async function pairWithHost(address: string, code: string, label: string): Promise<HostingStatus> {
    return accept(await recorded(() => pairWithHostCommand({ address, code, label })))
  }

  async function connectToHost(request: ConnectRequest): Promise<HostingStatus> {
    const next = accept(await recorded(() => connectToHostCommand(request)))
    setJoined(true)
    needsFullRefresh.value = true
    startBeat()
    return next
  }

  async function forgetSavedHost(): Promise<HostingStatus> {
    const next = accept(await forgetSavedHostCommand())
    setJoined(false)
    stopBeat()
    return next
  }

  async function disconnect(): Promise<HostingStatus> {
    const next = accept(await disconnectFromHost())
    setJoined(false)
    stopBeat()
    return next
  }

  function apply(notice: Notice) {
    switch (notice.kind) {
      case 'record_changed':
        changeTick.value += 1
        break
      case 'record_busy':
        if (present(notice.record_kind) && present(notice.record_id) && present(notice.holder))
          busy.value = { ...busy.value, [busyKey(notice.record_kind, notice.record_id)]: notice.holder }
        break
      case 'record_freed':
        if (present(notice.record_kind) && present(notice.record_id)) {
          const key = busyKey(notice.record_kind, notice.record_id)
          if (key in busy.value) {
            const next = { ...busy.value }
            delete next[key]
            busy.value = next
          }
          freedTick.value += 1
        }
        break
      case 'maintenance_on':
        maintenanceClosedBy.value = present(notice.closed_by) ? notice.closed_by : DEFAULT_CLOSER
        break
      case 'maintenance_off':
        maintenanceClosedBy.value = null
        break
      case 'people_changed':
        peopleTick.value += 1
        changeTick.value += 1
        break
    }
  }

  async function catchUpOnce(): Promise<void> {
    let reply: CatchUpReply
    try {
      reply = await newsCatchUp(lastMark)
    } catch (e) {
      // A missed catch-up loses nothing: the next one, from the same mark,
      // brings every notice since. Only a lost connection ends the beat
      // (which forgets the holds).
      noticeError.value = errorText(e)
      try {
        await refreshStatus()
      } catch {
        // The status keeps what it showed.
      }
      if (status.value.lost) stopBeat()
      return
    }
    lastMark = reply.mark
    noticeError.value = null
    if (reply.status === 'start_over') {
      busy.value = {}
      needsFullRefresh.value = true
      changeTick.value += 1
      return
    }
    for (const notice of reply.notices ?? []) apply(notice)
  }

  function catchUp(): Promise<void> {
    if (inFlight) {
      onceMore = true
      return inFlight
    }
    inFlight = (async () => {
      try {
        do {
          onceMore = false
          await catchUpOnce()
        } while (onceMore && beatOn())
      } finally {
        inFlight = null
      }
    })()
    return inFlight
  }

  function startBeat() {
    if (beatOn()) return
    timer = setInterval(() => void catchUp(), BEAT_MS)
    void catchUp()
    if (unlisten || listening) return
    listening = true
    listen(NUDGE_EVENT, () => {
      if (beatOn()) void catchUp()
    }).then(
      (end) => {
        listening = false
        if (beatOn()) unlisten = end
        else end().catch(() => {})
      },
      () => {
        // Without the event the timer alone keeps the notices coming.
        listening = false
      },
    )
  }

  function stopBeat() {
    if (timer) clearInterval(timer)
    timer = null
    if (unlisten) {
      const end = unlisten
      unlisten = null
      end().catch(() => {})
    }
    busy.value = {}
    maintenanceClosedBy.value = null
    lastMark = null
  }

  function acknowledgeRefresh() {
    needsFullRefresh.value = false
  }

  return {
    status,
    pairingCode,
    maintenanceClosedBy,
    error,
    busy,
    changeTick,
    peopleTick,
    needsFullRefresh,
    freedTick,
    statusError,
    noticeError,
    isSharing,
    isClosed,
    holderOf,
    refreshStatus,
    discoverHosts,
    startHosting,
    stopHosting,
    openPairing,
    closePairing,
    pairWithHost,
    connectToHost,
    forgetSavedHost,
    disconnect,
    catchUp,
    startBeat,
    stopBeat,
    acknowledgeRefresh,
  }
})
