import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import {
  BoundaryError,
  callDirect,
  callOperation,
  changeCount,
  createSplitTransaction,
  getSetting,
  initApp,
  setJoined,
  unsplitTransaction,
  updateArgs,
} from './api'
import { wholeTransaction } from '../testing/records'

type Call = { cmd: string; args: unknown }
let calls: Call[]
let answer: (cmd: string, args: any) => unknown

beforeEach(() => {
  calls = []
  ;(window as any).__VK_IPC__ = {
    invoke: vi.fn(async (cmd: string, args: unknown) => {
      calls.push({ cmd, args })
      return answer(cmd, args)
    }),
    transformCallback: () => 1,
    unregisterCallback: () => {},
  }
  setJoined(false)
})
afterEach(() => {
  delete (window as any).__VK_IPC__
})

const unknownCommand = (command: string) => ({
  status: 'err',
  error: { kind: 'unknown_command', command },
  sentence: `There is no operation called ${command}.`,
})

describe('callOperation', () => {
  it('falls back to the direct command after unknown_command when not joined', async () => {
    answer = (cmd) => (cmd === 'boundary_invoke' ? unknownCommand('get_setting') : 'true')
    await expect(getSetting('user_agreement_accepted')).resolves.toBe('true')
    expect(calls).toEqual([
      { cmd: 'boundary_invoke', args: { command: 'get_setting', args: { key: 'user_agreement_accepted' } } },
      { cmd: 'get_setting', args: { key: 'user_agreement_accepted' } },
    ])
  })

  it('sends null args to the router and an empty object to the fallback', async () => {
    answer = (cmd) => (cmd === 'boundary_invoke' ? unknownCommand('init_app') : null)
    await expect(initApp()).resolves.toBeNull()
    expect(calls).toEqual([
      { cmd: 'boundary_invoke', args: { command: 'init_app', args: null } },
      { cmd: 'init_app', args: {} },
    ])
  })

  it('refuses a local command with the host-only sentence while joined, and reads the flag on arrival', async () => {
    answer = () => {
      setJoined(true) // joined while the call was out
      return unknownCommand('get_setting')
    }
    const error: any = await getSetting('user_agreement_accepted').catch((e) => e)
    expect(error).toBeInstanceOf(BoundaryError)
    expect(error.message).toBe('"get_setting" can only be done on the computer hosting this budget.')
    expect(error.kind).toBe('unknown_command')
    expect(error.detail).toEqual({ kind: 'unknown_command', command: 'get_setting' })
    expect(calls).toHaveLength(1)
  })

  it('passes the direct command failure through unchanged (the InitError object included)', async () => {
    const refused = { kind: 'refused', message: 'vornKettle is already open in another window on this computer.' }
    answer = (cmd) => {
      if (cmd === 'boundary_invoke') return unknownCommand('init_app')
      throw refused
    }
    await expect(initApp()).rejects.toBe(refused)
  })

  it('passes a router failure through as plain text, not a BoundaryError', async () => {
    answer = () => {
      throw 'Lost the host. Nothing here can be shown until you sign in again from Sharing.'
    }
    await expect(callOperation('get_accounts')).rejects.toBe(
      'Lost the host. Nothing here can be shown until you sign in again from Sharing.',
    )
  })

  it('resolves with the value, null included', async () => {
    answer = () => ({ status: 'ok', value: null })
    await expect(callOperation('get_accounts')).resolves.toBeNull()
    answer = () => ({ status: 'ok', value: [{ id: 'a' }] })
    await expect(callOperation('get_accounts')).resolves.toEqual([{ id: 'a' }])
  })
})

describe('changeCount', () => {
  // Each call that may change the budget counts at its sending and at its
  // answer; a read counts not at all. Which is which is the core's table.
  it.each([
    ['get_accounts', 0],
    ['list_users', 0],
    ['lease_acquire', 0],
    ['preview_import', 0],
    ['hosting_status', 0],
    ['create_account', 2],
    ['update_goal_progress', 2],
    ['change_own_password', 2],
    ['export_backup', 2],
    ['start_hosting', 2],
    // A name the table does not list errs on the side of a change.
    ['get_something_new', 2],
  ])('%s counts %i', async (command, counted) => {
    answer = () => ({ status: 'ok', value: null })
    const before = changeCount()
    await callOperation(command)
    expect(changeCount() - before).toBe(counted)
  })

  it('counts a direct call by the same table', async () => {
    answer = () => null
    const before = changeCount()
    await callDirect('discover_hosts')
    await callDirect('forget_saved_host')
    expect(changeCount() - before).toBe(2)
  })
})

describe('BoundaryError', () => {
  it.each([
    ['busy', { record: 'r1', holder: 'Sam' }, 'isBusy'],
    ['stale', { record: 'r1', expected: 2, actual: 3 }, 'isStale'],
    ['maintenance', { closed_by: 'Ann' }, 'isMaintenance'],
    ['denied', { actor: 'Bo', area: 'money', needed: 'write', held: 'read' }, 'isDenied'],
    ['invalid', { message: 'bad' }, null],
  ])('a %s refusal carries its sentence, kind, detail and test', async (kind, fields, test) => {
    const error = { kind, ...fields }
    answer = () => ({ status: 'err', error, sentence: `Refused: ${kind}.` })
    const e: any = await callOperation('update_account').catch((x) => x)
    expect(e).toBeInstanceOf(BoundaryError)
    expect(e).toBeInstanceOf(Error)
    expect(e.name).toBe('BoundaryError')
    expect(e.message).toBe(`Refused: ${kind}.`)
    expect(e.kind).toBe(kind)
    expect(e.detail).toEqual(error)
    for (const t of ['isBusy', 'isStale', 'isMaintenance', 'isDenied']) expect(e[t]).toBe(t === test)
  })
})

describe('updateArgs', () => {
  it('leaves out the version key when none is given', () => {
    const args = updateArgs({ id: 'x' })
    expect(args).toEqual({ request: { id: 'x' } })
    expect('expected_row_version' in args).toBe(false)
  })
  it('carries a given version, null included', () => {
    expect(updateArgs({ id: 'x' }, 3)).toEqual({ request: { id: 'x' }, expected_row_version: 3 })
    expect(updateArgs({ id: 'x' }, null)).toEqual({ request: { id: 'x' }, expected_row_version: null })
  })
})

describe('importSingleTransaction', () => {
  const ok = (value: unknown) => ({ status: 'ok', value })
  const request = {
    account_id: 'a1',
    transaction_type: 'expense' as const,
    date: '2026-01-02',
    amount: '12.00',
    description: 'Grocery Store Purchase 0042',
    notes: '[SimpleFIN Import]',
  }
  const run = async (existing: unknown[]) => {
    answer = (_cmd, args) =>
      args.command === 'get_transactions' ? ok(existing) : ok({ id: 'new', ...args.args.request })
    return (await import('./api')).importSingleTransaction(request, 'simplefin:12')
  }

  it('matches the whole marker, never a longer id that starts alike', async () => {
    const older = {
      date: '2025-12-01',
      amount: '99',
      description: 'other',
      notes: '[SimpleFIN Import] [ID:simplefin:123]',
    }
    const created = await run([older])
    expect(created).toMatchObject({ imported: true, duplicate: false })
    expect(calls[1].args).toMatchObject({
      command: 'create_transaction',
      args: { request: { notes: '[SimpleFIN Import] [ID:simplefin:12]' } },
    })
    expect(calls[0].args).toEqual({
      command: 'get_transactions',
      args: { filter: { account_ids: ['a1'], start_date: '2026-01-02', end_date: '2026-01-02' } },
    })
  })

  it.each([
    [
      'its marker, whatever else changed',
      { date: '2020-01-01', amount: '1', description: 'x', notes: 'n [ID:simplefin:12]' },
    ],
    [
      'an income of the same amount whose description holds the first 20 characters',
      {
        date: '2026-01-02',
        amount: '12.00',
        transaction_type: 'income',
        description: 'POS GROCERY STORE PURCHASE 0042',
        notes: null,
      },
    ],
  ])('a duplicate by %s is skipped', async (_name, existing) => {
    expect(await run([existing])).toEqual({ imported: false, duplicate: true })
    expect(calls.map((c: any) => c.args.command)).toEqual(['get_transactions'])
  })

  // The store keeps at most 10,000 characters of notes; the client's own
  // "[SimpleFIN] " and " [ID:simplefin:12]" must never push a row past it.
  it.each([
    ['a memo of 9,990 letters', 'm'.repeat(9990), 'm'],
    ['a memo of 9,990 characters outside the BMP', '\u{1F600}'.repeat(9990), '\u{1F600}'],
    ['a memo that fits as it is', 'm'.repeat(9970), 'm'],
  ])('%s is cut at its end so that the notes fit', async (_name, memo, unit) => {
    const { importSingleTransaction } = await import('./api')
    answer = (_cmd, args) => (args.command === 'get_transactions' ? ok([]) : ok({ id: 'new', ...args.args.request }))
    await importSingleTransaction({ ...request, notes: `[SimpleFIN] ${memo}` }, 'simplefin:12')
    const notes: string = (calls[1].args as any).args.request.notes
    const characters = [...notes]
    const kept = Math.min([...memo].length, 10000 - '[SimpleFIN] '.length - ' [ID:simplefin:12]'.length)
    expect(characters.length).toBe(Math.min(10000, '[SimpleFIN] '.length + [...memo].length + 18))
    expect(notes).toBe(`[SimpleFIN] ${unit.repeat(kept)} [ID:simplefin:12]`)
  })
})

describe('splitting', () => {
  // The core makes and takes off a split in one change each; the page sends
  // one operation and no step of its own that could be left half done.
  let core: FakeCore
  beforeEach(() => {
    core = installFakeCore()
  })

  const plans = [
    { amount: '60.00', category_id: 'food' },
    { amount: '40.00', description: 'Soap' },
  ]

  it('createSplitTransaction sends the parts in one split and resolves with the stored parts', async () => {
    const stored = [
      wholeTransaction({ id: 'c1', parent_transaction_id: 'p', amount: '60.00' }),
      wholeTransaction({ id: 'c2', parent_transaction_id: 'p', amount: '40.00' }),
    ]
    core.on('split_transaction', () => stored)
    expect((await createSplitTransaction('p', plans)).map((t) => t.id)).toEqual(['c1', 'c2'])
    expect(core.calls).toEqual([{ command: 'split_transaction', args: { id: 'p', parts: plans } }])
  })

  it("a refused split rejects with the core's sentence and sends nothing more", async () => {
    core.on('split_transaction', () => refusal('invalid', "The parts must add up to the transaction's amount."))
    await expect(createSplitTransaction('p', plans)).rejects.toThrow(
      "The parts must add up to the transaction's amount.",
    )
    expect(core.commands()).toEqual(['split_transaction'])
  })

  it('unsplitTransaction clears the mark alone, without a version: the parts go with it', async () => {
    core.on('update_transaction', ({ request }) => wholeTransaction({ id: request.id }))
    await unsplitTransaction('p')
    expect(core.calls).toEqual([{ command: 'update_transaction', args: { request: { id: 'p', is_split: false } } }])
  })
})
