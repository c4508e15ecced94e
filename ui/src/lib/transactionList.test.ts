import { describe, expect, it } from 'vitest'
import type { Transaction } from '../api/types'
import { Decimal } from './money'
import {
  centsOf,
  deleteQuestion,
  filterTransactions,
  newestFirst,
  pagerItems,
  rememberingFilter,
  totalsOf,
  UNCATEGORIZED,
  type ListCriteria,
} from './transactionList'
import { wholeTransaction } from '../testing/records'

const tx = (over: Partial<Transaction>): Transaction =>
  wholeTransaction({
    id: over.id ?? Math.random().toString(36),
    account_id: 'a1',
    transaction_type: 'expense',
    amount: '1.00',
    date: '2026-01-01',
    description: 'x',
    status: 'cleared',
    is_split: false,
    row_version: 1,
    ...over,
  })

const none: ListCriteria = { range: {}, search: '', accountId: '', categoryId: '', type: '' }

describe('pagerItems', () => {
  it.each([
    [6, 11, [1, '...', 5, 6, 7, '...', 11]],
    [11, 11, [1, '...', 10, 11]],
    [1, 11, [1, 2, '...', 11]],
    [3, 11, [1, 2, 3, 4, '...', 11]],
    [4, 4, [1, 2, 3, 4]],
    [1, 1, [1]],
    [1, 0, []],
  ])('page %i of %i', (page, pages, items) => {
    expect(pagerItems(page, pages)).toEqual(items)
  })
})

describe('filterTransactions', () => {
  const list = [
    tx({ id: 'acme', description: 'Invoice 22', payee: 'Acme Corp', date: '2026-03-02' }),
    tx({ id: 'notes', description: 'Lunch', notes: 'with  acme people', date: '2026-02-01', category_id: 'food' }),
    tx({ id: 'transfer', description: 'Move', transaction_type: 'transfer', date: '2026-01-15' }),
    tx({ id: 'catTransfer', description: 'Move 2', transaction_type: 'transfer', category_id: 'x', account_id: 'a2' }),
  ]
  const ids = (c: Partial<ListCriteria>) => filterTransactions(list, { ...none, ...c }).map((t) => t.id)

  it('searches description, payee and notes without trimming', () => {
    expect(ids({ search: 'ACME' })).toEqual(['acme', 'notes'])
    expect(ids({ search: ' acme' })).toEqual(['notes'])
  })
  it('narrows by range, account, category and type', () => {
    expect(ids({ range: { start: '2026-02-01' } })).toEqual(['acme', 'notes'])
    expect(ids({ range: { end: '2026-01-15' } })).toEqual(['transfer', 'catTransfer'])
    expect(ids({ accountId: 'a2' })).toEqual(['catTransfer'])
    expect(ids({ categoryId: 'food' })).toEqual(['notes'])
    expect(ids({ categoryId: UNCATEGORIZED, type: 'transfer' })).toEqual(['transfer'])
  })
  it('gives the list itself, not a copy, when nothing narrows it', () => {
    expect(filterTransactions(list, none)).toBe(list)
    expect(filterTransactions(list, { ...none, categoryId: UNCATEGORIZED })).not.toBe(list)
  })
})

describe('totalsOf', () => {
  it('sums income and expenses exactly and leaves transfers out', () => {
    const t = totalsOf([
      tx({ transaction_type: 'income', amount: '0.1', category_id: 'pay' }),
      tx({ transaction_type: 'income', amount: '0.2' }),
      tx({ amount: '1.05', category_id: 'food' }),
      tx({ amount: 'junk', category_id: null }),
      tx({ transaction_type: 'transfer', amount: '500', category_id: '' }),
    ])
    expect([t.count, t.income.toString(), t.expenses.toString(), t.net.toString(), t.uncategorized]).toEqual([
      5,
      '0.3',
      '1.05',
      '-0.75',
      3,
    ])
  })
})

describe('totalsOf over amounts of every form', () => {
  // Plain two-place text is summed as integers, everything else through
  // Decimal; the sums must not tell the two roads apart.
  it.each([
    ['plain, negative and padded text', ['12.5', '-3.25', ' 7 ', '0.10'], '16.35'],
    ['more places, exponents and numbers', ['0.005', '1e2', 1.1, '2.675'], '103.78'],
    ['mixed roads', ['0.01', '0.001', '-0.011'], '0'],
    ['beyond what a double holds exactly', Array(1000).fill('9999999999999.99'), '9999999999999990'],
  ])('%s', (_, amounts, expenses) => {
    const t = totalsOf((amounts as (string | number)[]).map((amount) => tx({ amount: amount as string })))
    expect(t.expenses.toString()).toBe(expenses)
    expect(t.net.toString()).toBe(new Decimal(expenses).neg().toString())
    expect(t.uncategorized).toBe(amounts.length)
  })
})

describe('centsOf', () => {
  // Digit by digit for the common text, through the pattern for the rest:
  // the two must agree on every form.
  it.each([
    ['12.34', 1234],
    ['-0.5', -50],
    ['7', 700],
    ['0.05', 5],
    ['007.10', 710],
    ['1234567890123.99', 123456789012399],
    [' 7 ', 700],
    ['\t-3.25\n', -325],
    ['12345678901234', null],
    ['1.', null],
    ['.5', null],
    ['1.234', null],
    ['-', null],
    ['', null],
    ['+1', null],
    ['1e2', null],
    ['1.5x', null],
    ['1,50', null],
    ['--1', null],
    ['\u0661', null],
  ] as [string, number | null][])('%j', (text, cents) => {
    expect(centsOf(text)).toBe(cents)
  })
  it('leaves numbers and other values to Decimal', () => {
    expect([centsOf(1.5), centsOf(null), centsOf(undefined)]).toEqual([null, null, null])
  })
})

describe('newestFirst', () => {
  it('takes a list already in order as it is and sorts a copy of any other, keeping equal dates in order', () => {
    const ordered = [tx({ date: '2026-03-01' }), tx({ date: '2026-03-01' }), tx({ date: '2026-01-01' })]
    expect(newestFirst(ordered)).toBe(ordered)
    const mixed = [
      tx({ id: 'a', date: '2026-01-01' }),
      tx({ id: 'b', date: '2026-02-01' }),
      tx({ id: 'c', date: '2026-02-01' }),
    ]
    expect(newestFirst(mixed).map((t) => t.id)).toEqual(['b', 'c', 'a'])
    expect(mixed.map((t) => t.id)).toEqual(['a', 'b', 'c'])
  })
})

describe('rememberingFilter', () => {
  const list = [
    tx({ id: 'market', description: 'Market', account_id: 'a1', date: '2026-03-01' }),
    tx({ id: 'mark', description: 'Mark & Co', account_id: 'a2', date: '2026-02-01' }),
    tx({ id: 'ma', description: 'Mall', payee: 'MAXI', account_id: 'a1', date: '2026-01-01' }),
    tx({ id: 'none', description: 'Bakery', notes: 'remark', account_id: 'a1', date: '2025-12-01' }),
  ]
  const ids = (rows: readonly Transaction[]) => rows.map((t) => t.id)

  it('answers every step of typing, deleting and changing criteria as the plain filter does', () => {
    const narrow = rememberingFilter(3)
    const steps: Partial<ListCriteria>[] = [
      { search: 'm' },
      { search: 'ma' },
      { search: 'mar' },
      { search: 'MARK' },
      { search: 'mark', accountId: 'a1' },
      { search: 'mar' },
      { search: 'ma' },
      { search: 'm', accountId: 'a1' },
      { search: 'ma', accountId: 'a1' },
      { search: 'ma', range: { start: '2026-01-15' } },
      { search: 'mark' },
      { search: '' },
      { search: 'k' },
      { search: 'rk' },
    ]
    for (const step of steps) {
      const c = { ...none, ...step }
      expect([step, ids(narrow(list, c))]).toEqual([step, ids(filterTransactions(list, c))])
    }
  })

  it('hands back the list made for criteria met again, and forgets all of it for a new list', () => {
    const narrow = rememberingFilter()
    const first = narrow(list, { ...none, search: 'ma' })
    narrow(list, { ...none, search: 'mar' })
    expect(narrow(list, { ...none, search: 'ma' })).toBe(first)
    const next = [tx({ id: 'new', description: 'Mango' }), ...list]
    expect(ids(narrow(next, { ...none, search: 'ma' }))).toEqual(['new', 'market', 'mark', 'ma', 'none'])
  })
})

describe('deleteQuestion', () => {
  const names: Record<string, string> = { sav: 'Savings' }
  it.each([
    ['a plain expense', {}, "Are you sure you want to delete 'Rent'? This action cannot be undone."],
    [
      'one half of a transfer',
      { transfer_pair_id: 'p1', transfer_account_id: 'sav' },
      "Are you sure you want to delete 'Rent'? The other half of this transfer, in Savings, is deleted too. This action cannot be undone.",
    ],
    [
      'a half whose other account is gone',
      { transfer_pair_id: 'p1', transfer_account_id: 'closed' },
      "Are you sure you want to delete 'Rent'? The other half of this transfer is deleted too. This action cannot be undone.",
    ],
  ])('%s', (_, over, question) => {
    expect(deleteQuestion(tx({ description: 'Rent', ...over }), (id) => names[id])).toBe(question)
  })
})
