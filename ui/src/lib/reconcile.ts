// The reconciliation dialog's view of one account: which transactions it
// lists, the cleared balance and what finishing writes.
import type { Account, Transaction, TransactionStatus } from '../api/types'
import { movementOf } from './ledger'
import { Decimal, parseMoney } from './money'

export type Tick = 'cleared' | 'pending'
export type Ticks = Record<string, Tick>

export function inView(sorted: readonly Transaction[], accountId: string, statementDate: string): Transaction[] {
  return sorted.filter(
    (t) => t.account_id === accountId && t.status !== 'void' && (!statementDate || t.date <= statementDate),
  )
}

export function effectiveStatus(t: Transaction, ticks: Ticks): TransactionStatus {
  return ticks[t.id] ?? t.status
}

// The core's balance rule, limited to what is cleared or reconciled; a split
// transaction counts through its parts.
export function signedAmount(t: Transaction): Decimal {
  const movement = movementOf(t)
  const a = parseMoney(t.amount)
  return movement === 'in' ? a : movement === 'out' ? a.neg() : new Decimal(0)
}

export function clearedBalance(
  account: Pick<Account, 'starting_balance'>,
  view: readonly Transaction[],
  ticks: Ticks,
): Decimal {
  let total = parseMoney(account.starting_balance)
  for (const t of view) {
    const s = effectiveStatus(t, ticks)
    if ((s === 'cleared' || s === 'reconciled') && !t.is_split) total = total.plus(signedAmount(t))
  }
  return total
}

export function isBalanced(difference: Decimal): boolean {
  return difference.abs().lessThan(0.01)
}

export function toggle(t: Transaction, ticks: Ticks): Ticks {
  return { ...ticks, [t.id]: effectiveStatus(t, ticks) === 'cleared' ? 'pending' : 'cleared' }
}

// The updates finishing sends, in list order.
export function finishPlan(
  view: readonly Transaction[],
  ticks: Ticks,
): { id: string; status: TransactionStatus; version: number }[] {
  const plan: { id: string; status: TransactionStatus; version: number }[] = []
  for (const t of view) {
    const s = effectiveStatus(t, ticks)
    if (s === 'cleared') plan.push({ id: t.id, status: 'reconciled', version: t.row_version })
    else if (ticks[t.id] && ticks[t.id] !== t.status)
      plan.push({ id: t.id, status: ticks[t.id], version: t.row_version })
  }
  return plan
}
