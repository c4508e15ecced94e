import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { BoundaryError, getSetting, hostOnlySentence, setJoined } from '../lib/api'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import { BEAT_MS, idleStatus, useMultiuserStore } from './multiuser'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  setJoined(false)
})
afterEach(() => {
  vi.useRealTimers()
  delete (window as any).__VK_IPC__
})

const mark = (seq: number) => ({ run: 'run-1', seq })
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}
const catchUps = () => core.calls.filter((c) => c.command === 'news_catch_up')

// Whether the command client counts this computer as joined: a local command
// is then refused with the host-only sentence instead of being run here.
async function isJoined(): Promise<boolean> {
  core.on('get_setting', () =>
    refusal('unknown_command', 'There is no operation called get_setting.', { command: 'get_setting' }),
  )
  core.onDirect('get_setting', () => 'here')
  return getSetting('probe').then(
    () => false,
    (e) => e instanceof BoundaryError && e.message === hostOnlySentence('get_setting'),
  )
}

// Answers each news_catch_up with the next reply of the list.
function replies(...list: unknown[]) {
  core.on('news_catch_up', () => list.shift() ?? { status: 'notices', notices: [], mark: mark(99) })
}

describe('change notices', () => {
  it('apply the notice table, starting from a null mark', async () => {
    replies(
      { status: 'notices', notices: [], mark: mark(4) },
      {
        status: 'notices',
        mark: mark(9),
        notices: [
          { kind: 'record_changed', record_kind: 'account', record_id: 'a1' },
          { kind: 'record_busy', record_kind: 'account', record_id: 'a1', holder: 'Ann' },
          { kind: 'record_busy', record_kind: 'goal', record_id: 'g1', holder: '' },
          { kind: 'record_freed', record_kind: 'budget', record_id: 'b9' },
          { kind: 'people_changed' },
          { kind: 'maintenance_on' },
          { kind: 'something_new' },
        ],
      },
      {
        status: 'notices',
        mark: mark(11),
        notices: [
          { kind: 'record_freed', record_kind: 'account', record_id: 'a1' },
          { kind: 'maintenance_on', closed_by: 'Bo' },
        ],
      },
    )
    const s = useMultiuserStore()
    await s.catchUp()
    expect([s.changeTick, s.peopleTick, s.busy, s.maintenanceClosedBy]).toEqual([0, 0, {}, null])

    await s.catchUp()
    expect(catchUps().map((c) => c.args.mark)).toEqual([null, mark(4)])
    expect(s.changeTick).toBe(2)
    expect(s.peopleTick).toBe(1)
    expect(s.busy).toEqual({ 'account:a1': 'Ann' })
    expect(s.holderOf('account', 'a1')).toBe('Ann')
    expect(s.holderOf('goal', 'g1')).toBeNull()
    expect(s.maintenanceClosedBy).toBe('An administrator')
    expect(s.isClosed).toBe(true)

    await s.catchUp()
    expect(s.busy).toEqual({})
    expect(s.maintenanceClosedBy).toBe('Bo')

    core.on('news_catch_up', () => ({
      status: 'start_over',
      mark: { run: 'run-2', seq: 0 },
      notices: [{ kind: 'people_changed' }],
    }))
    s.busy = { 'goal:g2': 'Cy' }
    await s.catchUp()
    expect([s.busy, s.needsFullRefresh, s.changeTick, s.peopleTick]).toEqual([{}, true, 3, 1])
    s.acknowledgeRefresh()
    expect(s.needsFullRefresh).toBe(false)
  })

  it('fold any number of nudges during one pass into exactly one more pass', async () => {
    vi.useFakeTimers()
    const pending: ((v: unknown) => void)[] = []
    core.on('news_catch_up', () => new Promise((resolve) => pending.push(resolve)))
    const s = useMultiuserStore()
    s.startBeat()
    await settle()
    expect(core.listeners('news-nudge')).toBe(1)
    expect(catchUps()).toHaveLength(1)
    for (let i = 0; i < 5; i++) core.emit('news-nudge', mark(i))
    await settle()
    expect(catchUps()).toHaveLength(1)
    pending.shift()!({ status: 'notices', notices: [], mark: mark(1) })
    await settle()
    expect(catchUps()).toHaveLength(2)
    pending.shift()!({ status: 'notices', notices: [], mark: mark(2) })
    await settle()
    expect(catchUps()).toHaveLength(2)

    // The interval keeps it going, one request at a time.
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect(catchUps()).toHaveLength(3)
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect(catchUps()).toHaveLength(3)

    // Once the beat has stopped, a request during a pass adds no pass.
    s.stopBeat()
    void s.catchUp()
    pending.shift()!({ status: 'notices', notices: [], mark: mark(3) })
    await settle()
    expect(catchUps()).toHaveLength(3)
    expect(core.listeners('news-nudge')).toBe(0)
  })

  it('stopBeat forgets the mark, the holds and the sign', async () => {
    vi.useFakeTimers()
    replies(
      { status: 'notices', notices: [], mark: mark(5) },
      {
        status: 'notices',
        mark: mark(6),
        notices: [
          { kind: 'record_busy', record_kind: 'goal', record_id: 'g', holder: 'Ann' },
          { kind: 'maintenance_on', closed_by: 'Ann' },
        ],
      },
    )
    const s = useMultiuserStore()
    s.startBeat()
    await settle()
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect([s.busy, s.maintenanceClosedBy]).toEqual([{ 'goal:g': 'Ann' }, 'Ann'])
    s.stopBeat()
    expect([s.busy, s.maintenanceClosedBy]).toEqual([{}, null])
    await vi.advanceTimersByTimeAsync(BEAT_MS * 3)
    expect(catchUps()).toHaveLength(2)
    s.startBeat()
    await settle()
    expect(catchUps().map((c) => c.args.mark)).toEqual([null, mark(5), null])
    s.stopBeat()
  })

  it('a catch-up that fails because the host is gone refreshes the status and stops the beat', async () => {
    vi.useFakeTimers()
    const lostReason = 'The connection to the host was lost.'
    replies({
      status: 'notices',
      mark: mark(1),
      notices: [{ kind: 'record_busy', record_kind: 'account', record_id: 'a', holder: 'Ann' }],
    })
    core.onDirect('hosting_status', () => ({ ...idleStatus(), connected: true }))
    const s = useMultiuserStore()
    s.startBeat()
    await settle()
    expect(s.busy).toEqual({ 'account:a': 'Ann' })

    // A passing failure keeps the holds and the counters: the beat goes on,
    // and the next pass from the same mark brings what was missed.
    core.on('news_catch_up', () => Promise.reject('The host did not answer in time.'))
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect([s.busy, s.noticeError, s.status.connected]).toEqual([
      { 'account:a': 'Ann' },
      'The host did not answer in time.',
      true,
    ])
    const sent = catchUps().length
    replies({ status: 'notices', notices: [], mark: mark(2) })
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect(catchUps()[sent].args.mark).toEqual(catchUps()[sent - 1].args.mark)
    expect([s.busy, s.noticeError, s.needsFullRefresh, s.peopleTick, s.changeTick]).toEqual([
      { 'account:a': 'Ann' },
      null,
      false,
      0,
      0,
    ])

    core.on('news_catch_up', () => Promise.reject(lostReason))
    core.onDirect('hosting_status', () => ({ ...idleStatus(), lost: true, lost_reason: lostReason }))
    await vi.advanceTimersByTimeAsync(BEAT_MS)
    expect([s.status.lost, await isJoined()]).toEqual([true, false])
    const before = catchUps().length
    await vi.advanceTimersByTimeAsync(BEAT_MS * 3)
    expect(catchUps()).toHaveLength(before)
    expect(core.listeners('news-nudge')).toBe(0)
  })
})

describe('sharing actions', () => {
  const hosting = { ...idleStatus(), hosting: true, addresses: ['127.0.0.1:7420'], address: '127.0.0.1:7420' }

  it('a failed start of hosting keeps the sentence and leaves the beat off', async () => {
    vi.useFakeTimers()
    core.onDirect('start_hosting', () => Promise.reject('This computer is already hosting.'))
    const s = useMultiuserStore()
    await expect(s.startHosting()).rejects.toBe('This computer is already hosting.')
    expect(s.error).toBe('This computer is already hosting.')
    expect(core.direct).toEqual([{ command: 'start_hosting', args: { port: null } }])
    await vi.advanceTimersByTimeAsync(BEAT_MS * 2)
    expect(catchUps()).toHaveLength(0)
    expect(core.listeners('news-nudge')).toBe(0)
  })

  it('hosting, pairing and stopping keep the status, the code and the beat in step', async () => {
    replies()
    core.onDirect('start_hosting', () => hosting)
    core.onDirect('open_pairing', () => 'K7P2QX9M')
    core.onDirect('hosting_status', () => ({ ...hosting, pairing: true }))
    core.onDirect('stop_hosting', () => idleStatus())
    const s = useMultiuserStore()
    await s.startHosting(7421)
    await settle()
    expect([s.status.hosting, s.isSharing, catchUps().length]).toEqual([true, true, 1])
    await s.openPairing()
    expect([s.pairingCode, s.status.pairing]).toEqual(['K7P2QX9M', true])
    await s.stopHosting()
    expect([s.pairingCode, s.status.hosting, core.listeners('news-nudge')]).toEqual([null, false, 0])
    expect(core.direct.map((c) => c.command)).toEqual([
      'start_hosting',
      'open_pairing',
      'hosting_status',
      'stop_hosting',
    ])
    expect(core.direct[0].args).toEqual({ port: 7421 })
  })

  it('hosting after a lost host marks every screen for a reload from the own budget', async () => {
    replies()
    const lost = { ...idleStatus(), lost: true, lost_reason: 'The computer hosting the budget closed the connection.' }
    core.onDirect('hosting_status', () => lost)
    core.onDirect('start_hosting', () => hosting)
    const s = useMultiuserStore()
    await s.refreshStatus()
    const tick = s.changeTick
    await s.startHosting()
    expect([s.status.lost, s.status.hosting, s.needsFullRefresh, s.changeTick - tick, await isJoined()]).toEqual([
      false,
      true,
      true,
      1,
      false,
    ])
  })

  it('the joined flag follows signing in, the status and leaving', async () => {
    replies()
    const joined = { ...idleStatus(), connected: true, signed_in_as: 'Ann', connected_to: 'Desk' }
    core.onDirect('connect_to_host', () => joined)
    core.onDirect('disconnect_from_host', () => idleStatus())
    core.onDirect('hosting_status', () => joined)
    core.onDirect('pair_with_host', () => Promise.reject('That pairing code is not right.'))
    const s = useMultiuserStore()
    await expect(s.pairWithHost('127.0.0.1:7420', 'AAAA', 'Lap')).rejects.toBe('That pairing code is not right.')
    expect([s.error, await isJoined()]).toEqual(['That pairing code is not right.', false])
    expect(core.direct[0].args).toEqual({ request: { address: '127.0.0.1:7420', code: 'AAAA', label: 'Lap' } })

    await s.connectToHost({ login: 'ann', password: 'pw', address: null })
    expect([
      s.error,
      await isJoined(),
      s.needsFullRefresh,
      core.listeners('news-nudge') + catchUps().length > 0,
    ]).toEqual([null, true, true, true])
    await s.disconnect()
    expect([await isJoined(), s.status.connected]).toEqual([false, false])
    await s.refreshStatus()
    expect(await isJoined()).toBe(true)
  })

  it('a failed status refresh is kept until one succeeds', async () => {
    core.onDirect('hosting_status', () => Promise.reject('vornKettle hit an internal error: gone'))
    const s = useMultiuserStore()
    await expect(s.refreshStatus()).rejects.toBeDefined()
    expect(s.statusError).toBe('vornKettle hit an internal error: gone')
    core.onDirect('hosting_status', () => idleStatus())
    await s.refreshStatus()
    expect(s.statusError).toBeNull()
  })
})

// The refusal helper is what a refused boundary catch-up looks like.
describe('a refused catch-up', () => {
  it('counts as a failure like a lost delivery', async () => {
    core.on('news_catch_up', () => refusal('internal', 'Database not initialized'))
    core.onDirect('hosting_status', () => idleStatus())
    const s = useMultiuserStore()
    await s.catchUp()
    expect(s.noticeError).toBe('Database not initialized')
    expect(core.direct.map((c) => c.command)).toEqual(['hosting_status'])
  })
})
