import { describe, expect, it } from 'vitest'
import type { Category, Transaction } from '../api/types'
import { monthFigures, topSpending } from './dashboard'
import {
  AMOUNT_CENTS_TEXT,
  AMOUNT_FORM_TEXT,
  AMOUNT_RANGE_TEXT,
  amountRefusal,
  BLANK_NAME_TEXT,
  movementOf,
  nameRefusal,
} from './ledger'
import { groupPayees } from './payees'
import { totalsOf } from './transactionList'
import { wholeCategory, wholeTransaction } from '../testing/records'

const tx = (over: Partial<Transaction>): Transaction =>
  wholeTransaction({
    id: over.id ?? Math.random().toString(36),
    account_id: 'a',
    transaction_type: 'expense',
    amount: '1.00',
    date: '2026-12-05',
    description: 'd',
    status: 'cleared',
    is_split: false,
    row_version: 1,
    ...over,
  })
const cat = (id: string, name: string): Category =>
  wholeCategory({
    id,
    name,
    category_type: 'expense',
    color: '#111',
    is_system: false,
    is_active: true,
    row_version: 1,
  })

// A month of 2,474.36 in expenses, one of them a 212.40 purchase split into
// groceries and a household part; auto-categorising has since given the
// parent a category of its own.
const month = [
  tx({ transaction_type: 'income', amount: '3000.00', description: 'Salary', payee: 'Employer' }),
  tx({ amount: '1800.00', category_id: 'rent', description: 'Rent', payee: 'Landlord' }),
  tx({ amount: '461.96', category_id: 'shop', description: 'Online order', payee: 'Store' }),
  tx({ id: 'p', amount: '212.40', category_id: 'shop', is_split: true, description: 'Megamart', payee: 'Megamart' }),
  tx({ amount: '150.00', category_id: 'food', parent_transaction_id: 'p', description: 'Megamart', payee: 'Megamart' }),
  tx({ amount: '62.40', category_id: 'shop', parent_transaction_id: 'p', description: 'Megamart', payee: 'Megamart' }),
  tx({ transaction_type: 'transfer', amount: '500.00', description: 'Transfer to Savings' }),
]
const categories = { rent: cat('rent', 'Rent'), shop: cat('shop', 'Shopping'), food: cat('food', 'Groceries') }

describe('a split transaction counts once, through its parts', () => {
  it('in the Transactions totals, which still list every row', () => {
    const t = totalsOf(month)
    expect([t.count, t.income.toFixed(2), t.expenses.toFixed(2), t.net.toFixed(2)]).toEqual([
      7,
      '3000.00',
      '2474.36',
      '525.64',
    ])
  })

  it('in the Dashboard month and its top spending', () => {
    const f = monthFigures(month)
    expect([f.income, f.expenses, f.net, f.rate]).toEqual([3000, 2474.36, 525.64, '17.5'])
    expect(topSpending(month, categories).map((g) => [g.category.name, g.total.toFixed(2)])).toEqual([
      ['Rent', '1800.00'],
      ['Shopping', '524.36'],
      ['Groceries', '150.00'],
    ])
  })

  it('in the payee totals, which still count the rows', () => {
    const megamart = groupPayees(month).find((g) => g.name === 'Megamart')!
    expect([megamart.count, megamart.total]).toEqual([3, 212.4])
  })
})

describe('the savings rate of a small loss', () => {
  it('reads "-0.0" and is below zero, so it takes the colour of the loss', () => {
    const f = monthFigures([tx({ transaction_type: 'income', amount: '1000' }), tx({ amount: '1000.40' })])
    expect([f.rate, f.rateNegative]).toEqual(['-0.0', true])
    expect(monthFigures([tx({ transaction_type: 'income', amount: '10' }), tx({ amount: '10' })]).rateNegative).toBe(
      false,
    )
  })
})

describe('which way a row moves its own account', () => {
  it.each([
    ['income', 'Salary', 'in'],
    ['expense', 'Transfer from a friend', 'out'],
    ['transfer', 'Transfer from Checking', 'in'],
    ['transfer', 'Transfer to Savings: rent', 'out'],
    ['transfer', 'Moved by hand', 'none'],
  ] as const)('%s "%s" is %s', (type, description, way) => {
    expect(movementOf({ transaction_type: type, description })).toBe(way)
  })
})

describe('form checks', () => {
  it.each([
    ['', null],
    ['1234.99', null],
    [1234.99, null],
    ['-0.5', null],
    ['9999999999999.99', null],
    ['000000000000000001.50', null],
    ['1.50000000000000000000', null],
    ['12345678901234567890', AMOUNT_RANGE_TEXT],
    // A number past what a double holds exactly is the point of this case.
    // eslint-disable-next-line no-loss-of-precision
    [12345678901234567890, AMOUNT_RANGE_TEXT],
    ['10000000000000000.99', AMOUNT_RANGE_TEXT],
    [1e21, AMOUNT_RANGE_TEXT],
    ['0.0000000000000001', AMOUNT_RANGE_TEXT],
    ['1.005', AMOUNT_CENTS_TEXT],
    [1.005, AMOUNT_CENTS_TEXT],
    ['1.1234567890123', AMOUNT_CENTS_TEXT],
    ['abc', AMOUNT_FORM_TEXT],
    ['1.2.3', AMOUNT_FORM_TEXT],
    ['1e3', AMOUNT_FORM_TEXT],
    [NaN, AMOUNT_FORM_TEXT],
  ] as const)('the amount %s: %s', (value, refusal) => {
    expect(amountRefusal(value)).toBe(refusal)
  })

  it('leaves a stored amount of more than two decimals alone when it is sent back unchanged', () => {
    expect(amountRefusal('15.9866', '15.9866')).toBeNull()
    expect(amountRefusal(15.9866, '15.98660')).toBeNull()
    expect(amountRefusal('15.9867', '15.9866')).toBe(AMOUNT_CENTS_TEXT)
  })

  it.each([
    ['', BLANK_NAME_TEXT],
    ['   ', BLANK_NAME_TEXT],
    ['\t ', BLANK_NAME_TEXT],
    [' Main ', null],
  ])('the name %j', (name, refusal) => {
    expect(nameRefusal(name)).toBe(refusal)
  })
})
