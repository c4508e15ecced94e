// What the Transactions screen derives from the loaded list: the narrowed
// list, its totals and the pager's buttons.
import type { Transaction, TransactionType } from '../api/types'
import type { DateRange } from './dates'
import { Decimal, parseMoney } from './money'

export const UNCATEGORIZED = '__uncategorized__'

export interface ListCriteria {
  range: DateRange
  search: string
  accountId: string
  categoryId: string
  type: '' | TransactionType
}

export function filterTransactions(list: readonly Transaction[], c: ListCriteria): Transaction[] {
  const needle = c.search.toLowerCase()
  const { start, end } = c.range
  return list.filter((t) => {
    if (start && t.date < start) return false
    if (end && t.date > end) return false
    if (needle) {
      const hit =
        t.description.toLowerCase().includes(needle) ||
        (t.payee != null && t.payee.toLowerCase().includes(needle)) ||
        (t.notes != null && t.notes.toLowerCase().includes(needle))
      if (!hit) return false
    }
    if (c.accountId && t.account_id !== c.accountId) return false
    if (c.categoryId === UNCATEGORIZED) {
      if (t.category_id) return false
    } else if (c.categoryId && t.category_id !== c.categoryId) return false
    if (c.type && t.transaction_type !== c.type) return false
    return true
  })
}

export interface Totals {
  count: number
  income: Decimal
  expenses: Decimal
  net: Decimal
}

export function totalsOf(list: readonly Transaction[]): Totals {
  let income = new Decimal(0)
  let expenses = new Decimal(0)
  for (const t of list) {
    if (t.transaction_type === 'income') income = income.plus(parseMoney(t.amount))
    else if (t.transaction_type === 'expense') expenses = expenses.plus(parseMoney(t.amount))
  }
  return { count: list.length, income, expenses, net: income.minus(expenses) }
}

export type PagerItem = number | '...'

// One button per page up to five pages; beyond that the first and last page,
// the neighbours of the current one and an ellipsis for each gap.
export function pagerItems(page: number, pages: number): PagerItem[] {
  if (pages <= 5) return Array.from({ length: pages }, (_, i) => i + 1)
  const items: PagerItem[] = []
  if (page > 2) items.push(1)
  if (page > 3) items.push('...')
  for (let p = page - 1; p <= page + 1; p++) if (p >= 1 && p <= pages) items.push(p)
  if (page < pages - 2) items.push('...')
  if (page < pages - 1) items.push(pages)
  return items
}

export const PAGE_SIZES = [25, 50, 100, 200] as const
