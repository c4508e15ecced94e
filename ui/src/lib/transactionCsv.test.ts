import { describe, expect, it } from 'vitest'
import type { Account, Category, Transaction } from '../api/types'
import { exportFileName, transactionsCsv } from './transactionCsv'
import { wholeTransaction } from '../testing/records'

const base = {
  status: 'cleared',
  row_version: 1,
  account_id: 'a1',
  transaction_type: 'expense',
  is_split: false,
} as const

describe('transactionsCsv', () => {
  it('writes the exact bytes', () => {
    const list: Transaction[] = [
      wholeTransaction({
        ...base,
        id: 't1',
        date: '2026-03-02',
        amount: '12.50',
        description: 'Say "hi", then go',
        category_id: 'c1',
        payee: 'Acme',
        is_split: true,
      }),
      wholeTransaction({
        ...base,
        id: 't2',
        date: '2026-03-01',
        amount: '3',
        description: '=HYPERLINK("x")',
        notes: 'line\nbreak',
        parent_transaction_id: 't1',
        transaction_type: 'income',
      }),
      wholeTransaction({
        ...base,
        id: 't3',
        date: '2026-02-28',
        amount: '-4',
        description: '-5 refund',
        account_id: 'gone',
        payee: '@home',
        notes: '\tTab',
      }),
    ]
    const accounts = { a1: { id: 'a1', name: '+Main, Checking' } as Account }
    const categories = { c1: { id: 'c1', name: 'Food' } as Category }
    expect(transactionsCsv(list, accounts, categories)).toBe(
      'Date,Description,Type,Amount,Account,Category,Payee,Notes,Is Split,Parent Transaction\n' +
        `2026-03-02,"Say ""hi"", then go",expense,12.50,"'+Main, Checking",Food,Acme,,Yes,\n` +
        `2026-03-01,"'=HYPERLINK(""x"")",income,3,"'+Main, Checking",,,"line\nbreak",No,t1\n` +
        `2026-02-28,'-5 refund,expense,-4,,,'@home,'\tTab,No,`,
    )
  })
  it('is the header alone for an empty list', () => {
    expect(transactionsCsv([], {}, {})).toBe(
      'Date,Description,Type,Amount,Account,Category,Payee,Notes,Is Split,Parent Transaction',
    )
  })
})

describe('exportFileName', () => {
  it.each([
    [{}, 'vornkettle-transactions.csv'],
    [{ start: '2026-10-01', end: '2026-12-31' }, 'vornkettle-transactions-2026-10-01-to-2026-12-31.csv'],
    [{ start: '2026-05-01' }, 'vornkettle-transactions-from-2026-05-01.csv'],
    [{ end: '2026-05-01' }, 'vornkettle-transactions-to-2026-05-01.csv'],
  ])('%j gives %s', (range, name) => {
    expect(exportFileName(range)).toBe(name)
  })
})
