import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { BoundaryError, callOperation } from '../lib/api'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import { useAccountsStore } from './accounts'
import { useBudgetsStore } from './budgets'
import { useCalendarStore } from './calendar'
import { useCategoriesStore } from './categories'
import { useMultiuserStore } from './multiuser'
import { useTransactionsStore } from './transactions'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
})
afterEach(() => delete (window as any).__VK_IPC__)

describe('transactions store', () => {
  it('puts a created record first; sorting keeps equal dates in list order', async () => {
    core.on('get_transactions', () => [
      { id: 'old', date: '2026-01-01' },
      { id: 'same1', date: '2026-02-01' },
      { id: 'same2', date: '2026-02-01' },
    ])
    core.on('create_transaction', () => ({ id: 'new', date: '2026-01-15' }))
    const s = useTransactionsStore()
    await s.fetchTransactions({ start_date: '2026-01-01' })
    await s.createTransaction({} as any)
    expect(s.transactions.map((t) => t.id)).toEqual(['new', 'old', 'same1', 'same2'])
    expect(s.sortedTransactions.map((t) => t.id)).toEqual(['same1', 'same2', 'new', 'old'])
    await s.fetchTransactions()
    expect(core.calls.at(-1)!.args).toEqual({ filter: { start_date: '2026-01-01' } })
  })

  it('a deleted transfer half takes its pair off the list, and nothing else that lacks a pair id', async () => {
    core.on('get_transactions', () => [
      { id: 'to', date: '2026-01-02', transfer_pair_id: 'p1' },
      { id: 'from', date: '2026-01-02', transfer_pair_id: 'p1' },
      { id: 'other', date: '2026-01-02', transfer_pair_id: 'p2' },
      { id: 'a', date: '2026-01-01', transfer_pair_id: null },
      { id: 'b', date: '2026-01-01', transfer_pair_id: null },
    ])
    core.on('delete_transaction', () => null)
    const s = useTransactionsStore()
    await s.fetchTransactions()
    await s.deleteTransaction('from')
    expect(s.transactions.map((t) => t.id)).toEqual(['other', 'a', 'b'])
    await s.deleteTransaction('a')
    expect(s.transactions.map((t) => t.id)).toEqual(['other', 'b'])
  })

  it('a failed fetch keeps the list and the error; a failed delete passes the BoundaryError on', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    core.on('get_transactions', () => [{ id: 'x', date: '2026-01-01' }])
    const s = useTransactionsStore()
    await s.fetchTransactions()
    core.on('get_transactions', () => {
      throw new Error('gone')
    })
    await s.fetchTransactions()
    expect([s.transactions.length, s.error, s.loading]).toEqual([1, 'gone', false])
    core.on('delete_transaction', () => refusal('maintenance', 'Ann has closed this budget for maintenance.'))
    await expect(s.deleteTransaction('x')).rejects.toBeInstanceOf(BoundaryError)
    expect([s.transactions.length, s.error]).toEqual([1, 'Ann has closed this budget for maintenance.'])
  })
})

describe('accounts store', () => {
  it('totals balances with their own sign and replaces an updated record in place', async () => {
    core.on('get_accounts', () => [
      { id: 'c', account_type: 'checking', balance: '1500.00' },
      { id: 'k', account_type: 'credit_card', balance: '-200.00' },
      { id: 'l', account_type: 'loan', balance: '' },
    ])
    core.on('update_account', ({ request }) => ({ id: request.id, account_type: 'checking', balance: '10' }))
    const s = useAccountsStore()
    await s.fetchAccounts()
    expect(s.totalBalance).toBe(1300)
    await s.updateAccount({ id: 'k' }, 2)
    expect(s.accounts.map((a) => a.id)).toEqual(['c', 'k', 'l'])
    expect(s.totalBalance).toBe(1510)
    expect(core.calls.at(-1)!.args).toEqual({ request: { id: 'k' }, expected_row_version: 2 })
  })
})

describe('calendar store', () => {
  it('asks for 30 days by default and answers an empty day with an empty list', async () => {
    core.on('get_upcoming_recurring', () => [])
    const s = useCalendarStore()
    await s.fetchUpcomingRecurring()
    expect(core.calls[0].args).toEqual({ days: 30 })
    expect(s.getEventsForDate('2026-01-01')).toEqual([])
  })

  it('shows a range read before only while nothing has changed since its read began', async () => {
    let n = 0
    core.on('get_calendar_events', (a) => [{ id: `${a.startDate}#${++n}`, date: a.startDate }])
    core.on('get_accounts', () => [])
    core.on('update_recurring', () => ({}))
    const s = useCalendarStore()
    await s.readAhead([
      { start: '2026-11-29', end: '2027-01-10' },
      { start: '2027-01-31', end: '2027-03-14' },
    ])
    expect(s.events).toEqual([])
    expect(s.showKept('2027-01-31', '2027-03-14')).toBe(true)
    expect(s.events.map((e) => e.id)).toEqual(['2027-01-31#2'])
    await s.readAhead([{ start: '2027-01-31', end: '2027-03-14' }])
    expect(n).toBe(2)
    await callOperation('get_accounts')
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(true)
    await callOperation('update_recurring', { request: {} })
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(false)
    expect(s.events.map((e) => e.id)).toEqual(['2026-11-29#1'])

    await s.fetchCalendarEvents('2026-11-29', '2027-01-10')
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(true)
    useMultiuserStore().changeTick += 1
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(false)
  })

  it('a read that began while a change was on its way is not current once the change is answered', async () => {
    let answer!: () => void
    core.on('get_calendar_events', () => new Promise((r) => (answer = () => r([{ id: 'old', date: '2026-12-01' }]))))
    let saved!: () => void
    core.on('create_transaction', () => new Promise((r) => (saved = () => r({}))))
    const s = useCalendarStore()
    const writing = callOperation('create_transaction', { request: {} })
    const reading = s.fetchCalendarEvents('2026-11-29', '2027-01-10')
    await new Promise((r) => setTimeout(r, 0))
    answer()
    await reading
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(true)
    saved()
    await writing
    expect(s.events.map((e) => e.id)).toEqual(['old'])
    expect(s.showKept('2026-11-29', '2027-01-10')).toBe(false)
  })
})

describe('a refused listing', () => {
  // store, its read, the command, the list it fills, its reason, and the
  // reason of the store's other list, which this read leaves alone.
  const stores: [string, () => any, (s: any) => Promise<void>, string, string, string, string | null][] = [
    [
      'transactions',
      useTransactionsStore,
      (s) => s.fetchTransactions(),
      'get_transactions',
      'transactions',
      'loadError',
      null,
    ],
    ['accounts', useAccountsStore, (s) => s.fetchAccounts(), 'get_accounts', 'accounts', 'loadError', null],
    ['categories', useCategoriesStore, (s) => s.fetchCategories(), 'get_categories', 'categories', 'loadError', null],
    ['budgets', useBudgetsStore, (s) => s.fetchBudgets(), 'get_budgets', 'budgets', 'loadError', 'statusLoadError'],
    [
      'budget status',
      useBudgetsStore,
      (s) => s.fetchBudgetStatus(),
      'get_budget_status',
      'budgetStatus',
      'statusLoadError',
      'loadError',
    ],
    [
      'calendar',
      useCalendarStore,
      (s) => s.fetchCalendarEvents('2026-01-01', '2026-01-31'),
      'get_calendar_events',
      'events',
      'loadError',
      'upcomingLoadError',
    ],
    [
      'upcoming',
      useCalendarStore,
      (s) => s.fetchUpcomingRecurring(),
      'get_upcoming_recurring',
      'upcomingRecurring',
      'upcomingLoadError',
      'loadError',
    ],
  ]
  it.each(stores)(
    '%s keeps its list and its own reason until a read works',
    async (_n, use, read, command, list, reason, other) => {
      const s = use()
      core.on(command, () => [{ id: 'kept', date: '2026-01-01' }])
      await read(s)
      core.on(command, () => refusal('internal', 'The connection failed: the host went away'))
      await read(s)
      expect([s[list].map((r: any) => r.id), s[reason], s.loading]).toEqual([
        ['kept'],
        'The connection failed: the host went away',
        false,
      ])
      if (other) expect(s[other]).toBeNull()
      core.on(command, () => [])
      await read(s)
      expect([s[list], s[reason]]).toEqual([[], null])
    },
  )
})
