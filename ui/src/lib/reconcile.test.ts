import { describe, expect, it } from 'vitest'
import type { Transaction } from '../api/types'
import { clearedBalance, finishPlan, inView, isBalanced, toggle } from './reconcile'
import { parseMoney } from './money'
import { wholeTransaction } from '../testing/records'

let n = 0
const tx = (over: Partial<Transaction>): Transaction =>
  wholeTransaction({
    id: `t${++n}`,
    account_id: 'acc',
    transaction_type: 'expense',
    amount: '0',
    date: '2026-01-01',
    description: 'x',
    status: 'cleared',
    is_split: false,
    row_version: 1,
    ...over,
  })

describe('reconciliation', () => {
  it('1,000.00 with a cleared 100.00 expense is balanced at 900.00', () => {
    const account = { starting_balance: '1000.00', balance: '900.00' }
    const view = inView([tx({ amount: '100.00' })], 'acc', '2026-12-15')
    const cleared = clearedBalance(account, view, {})
    expect(cleared.toFixed(2)).toBe('900.00')
    expect(isBalanced(parseMoney(account.balance).minus(cleared))).toBe(true)
  })

  it('lists only the account, not void, up to the statement date', () => {
    const list = [
      tx({ id: 'late', date: '2026-02-01' }),
      tx({ id: 'void', status: 'void' }),
      tx({ id: 'other', account_id: 'b' }),
      tx({ id: 'ok' }),
    ]
    expect(inView(list, 'acc', '2026-01-31').map((t) => t.id)).toEqual(['ok'])
    expect(inView(list, 'acc', '').map((t) => t.id)).toEqual(['late', 'ok'])
  })

  it('counts cleared and reconciled rows by the balance rule, splits through their parts', () => {
    const view = [
      tx({ transaction_type: 'income', amount: '50' }),
      tx({ transaction_type: 'transfer', amount: '20', description: 'Transfer from Savings' }),
      tx({ transaction_type: 'transfer', amount: '5', description: 'Transfer to Card' }),
      tx({ transaction_type: 'transfer', amount: '999', description: 'Odd transfer' }),
      tx({ amount: '30', is_split: true, status: 'reconciled' }),
      tx({ amount: '10', parent_transaction_id: 'p', status: 'reconciled' }),
      tx({ amount: '20', parent_transaction_id: 'p', status: 'pending' }),
    ]
    expect(clearedBalance({ starting_balance: '100' }, view, {}).toString()).toBe('155')
    expect(clearedBalance({ starting_balance: '100' }, view, { [view[6].id]: 'cleared' }).toString()).toBe('135')
  })

  it('finishing reconciles what shows cleared and saves changed ticks', () => {
    const untouched = tx({ status: 'cleared', row_version: 4 })
    const unticked = tx({ status: 'cleared', row_version: 5 })
    const pending = tx({ status: 'pending' })
    const ticked = tx({ status: 'pending', row_version: 7 })
    const view = [untouched, unticked, pending, ticked]
    let ticks = toggle(unticked, {})
    ticks = toggle(ticked, ticks)
    expect(finishPlan(view, ticks)).toEqual([
      { id: untouched.id, status: 'reconciled', version: 4 },
      { id: unticked.id, status: 'pending', version: 5 },
      { id: ticked.id, status: 'reconciled', version: 7 },
    ])
  })
})
