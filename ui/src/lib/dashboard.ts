// The month's figures of the Dashboard, added up exactly.
import type { Category, Transaction, UpcomingRecurring } from '../api/types'
import { countsInTotals } from './ledger'
import { Decimal, formatMoney, moneyToNumber, parseMoney, percentOf, sumMoney } from './money'

export interface MonthFigures {
  income: number
  expenses: number
  net: number
  // Net savings as a share of the income, one decimal ("-20.0").
  rate: string
  // Whether that share is below zero: a small loss still reads "-0.0".
  rateNegative: boolean
}

// A split transaction counts through its parts, never beside them.
export function monthFigures(
  month: readonly Pick<Transaction, 'transaction_type' | 'amount' | 'is_split'>[],
): MonthFigures {
  const counted = month.filter(countsInTotals)
  const income = sumMoney(counted.filter((t) => t.transaction_type === 'income').map((t) => t.amount))
  const expenses = sumMoney(counted.filter((t) => t.transaction_type === 'expense').map((t) => t.amount))
  const net = income.minus(expenses)
  const rate = income.isZero() ? new Decimal(0) : percentOf(net, income)
  return {
    income: moneyToNumber(income),
    expenses: moneyToNumber(expenses),
    net: moneyToNumber(net),
    rate: rate.toFixed(1),
    rateNegative: rate.isNegative() && !rate.isZero(),
  }
}

// "+$0.00" for zero or more; a negative value carries the currency minus.
export function netSavingsText(net: number): string {
  return net >= 0 ? `+${formatMoney(net)}` : formatMoney(net)
}

export function overLimitTitle(count: number): string {
  return `${count} budget${count > 1 ? 's' : ''} over limit`
}

// The warning appears only above ten.
export function uncategorizedWarning(month: readonly Pick<Transaction, 'category_id'>[]): number | null {
  const n = month.filter((t) => !t.category_id).length
  return n > 10 ? n : null
}

export interface SpendingGroup {
  category: Category
  total: Decimal
}

// Expenses of known categories by category, largest first; equal totals in
// the order the groups first occur; at most five. A split transaction counts
// through its parts (each in its own category).
export function topSpending(month: readonly Transaction[], byId: Record<string, Category>, limit = 5): SpendingGroup[] {
  const groups = new Map<string, SpendingGroup>()
  for (const t of month) {
    if (t.transaction_type !== 'expense' || !t.category_id || !countsInTotals(t)) continue
    const category = byId[t.category_id]
    if (!category) continue
    const g = groups.get(category.id)
    if (g) g.total = g.total.plus(parseMoney(t.amount))
    else groups.set(category.id, { category, total: parseMoney(t.amount) })
  }
  return [...groups.values()].sort((a, b) => b.total.comparedTo(a.total)).slice(0, limit)
}

export function dueText(bill: Pick<UpcomingRecurring, 'days_until' | 'next_date'>): {
  text: string
  tone: 'today' | 'tomorrow' | 'soon' | 'later'
} {
  if (bill.days_until === 0) return { text: 'Due today', tone: 'today' }
  if (bill.days_until === 1) return { text: 'Tomorrow', tone: 'tomorrow' }
  if (bill.days_until >= 2 && bill.days_until <= 7) return { text: `${bill.days_until} days`, tone: 'soon' }
  return { text: bill.next_date, tone: 'later' }
}

export function monthBounds(now: Date): { start: string; end: string; title: string } {
  const pad = (n: number) => String(n).padStart(2, '0')
  const y = now.getFullYear()
  const m = now.getMonth()
  const last = new Date(y, m + 1, 0).getDate()
  const title = now.toLocaleString('en-US', { month: 'long', year: 'numeric' })
  return { start: `${y}-${pad(m + 1)}-01`, end: `${y}-${pad(m + 1)}-${pad(last)}`, title }
}
