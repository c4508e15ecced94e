// What the Transactions screen derives from the loaded list: the narrowed
// list, its totals and the pager's buttons.
import type { Transaction, TransactionType } from '../api/types'
import type { DateRange } from './dates'
import { countsInTotals } from './ledger'
import { Decimal, parseMoney } from './money'

export const UNCATEGORIZED = '__uncategorized__'

export interface ListCriteria {
  range: DateRange
  search: string
  accountId: string
  categoryId: string
  type: '' | TransactionType
}

// A search lowers each row's texts as it meets them, keeping nothing per
// row: over a hundred thousand rows the first keystroke's pass takes about
// 50 ms in the window, and search keys kept per row held some 18 MiB of the
// page for as long as the list lived (descriptions are mostly unique, so
// keys per distinct text would have held nearly as much). Later keystrokes
// narrow the shorter list they extend (rememberingFilter).
function matches(t: Transaction, needle: string): boolean {
  return (
    t.description.toLowerCase().includes(needle) ||
    (t.payee != null && t.payee.toLowerCase().includes(needle)) ||
    (t.notes != null && t.notes.toLowerCase().includes(needle))
  )
}

const PLAIN_AMOUNT = /^(-?)(\d{1,13})(?:\.(\d{1,2}))?$/

// The amount in hundredths when it is plain decimal text with at most two
// places (summed exactly as integers); null sends the row through Decimal.
// The common text ("-12.34", "7", "0.5") is read digit by digit; anything
// else (spaces around it, other forms) goes through the pattern, which
// decides alike.
export function centsOf(amount: unknown): number | null {
  if (typeof amount !== 'string') return null
  const n = amount.length
  let i = amount.charCodeAt(0) === 45 ? 1 : 0
  let whole = 0
  const digits = i
  for (; i < n; i++) {
    const c = amount.charCodeAt(i) - 48
    if (c < 0 || c > 9) break
    whole = whole * 10 + c
  }
  const wholeDigits = i - digits
  if (wholeDigits >= 1 && wholeDigits <= 13) {
    let cents = whole * 100
    if (i === n) return digits ? -cents : cents
    if (amount.charCodeAt(i) === 46) {
      const a = amount.charCodeAt(i + 1) - 48
      const b = i + 2 < n ? amount.charCodeAt(i + 2) - 48 : 0
      const places = n - i - 1
      if ((places === 1 || places === 2) && a >= 0 && a <= 9 && b >= 0 && b <= 9) {
        cents += a * 10 + b
        return digits ? -cents : cents
      }
    }
  }
  return centsByPattern(amount)
}

function centsByPattern(amount: string): number | null {
  const m = PLAIN_AMOUNT.exec(amount.trim())
  if (!m) return null
  const cents = Number(m[2]) * 100 + Number((m[3] ?? '').padEnd(2, '0'))
  return m[1] ? -cents : cents
}

// The list itself when it is already newest first (it is never changed in
// place), otherwise a sorted copy.
export function newestFirst(list: Transaction[]): Transaction[] {
  for (let i = 1; i < list.length; i++) {
    if (list[i - 1].date < list[i].date) {
      return list.slice().sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
    }
  }
  return list
}

// With nothing to narrow by, the list itself: opening the screen then
// makes no copy of a hundred thousand rows. Lists are never changed in
// place, so sharing it is safe.
export function filterTransactions(list: readonly Transaction[], c: ListCriteria): readonly Transaction[] {
  const needle = c.search.toLowerCase()
  const { start, end } = c.range
  if (!needle && !start && !end && !c.accountId && !c.categoryId && !c.type) return list
  return list.filter((t) => {
    if (start && t.date < start) return false
    if (end && t.date > end) return false
    if (c.accountId && t.account_id !== c.accountId) return false
    if (c.categoryId === UNCATEGORIZED) {
      if (t.category_id) return false
    } else if (c.categoryId && t.category_id !== c.categoryId) return false
    if (c.type && t.transaction_type !== c.type) return false
    return !needle || matches(t, needle)
  })
}

// The screen's narrowing, remembered: a change back to criteria met a
// moment ago (a Backspace, a selector set back) takes the list made then,
// and a search that contains one met before with the same other criteria
// (typing on) narrows that shorter list instead of the whole one; a row
// whose text holds the longer needle holds the shorter. A new list forgets
// everything. Keeps the lists of the last `remember` criteria.
export function rememberingFilter(
  remember = 12,
): (list: readonly Transaction[], c: ListCriteria) => readonly Transaction[] {
  let source: readonly Transaction[] | null = null
  const made = new Map<string, { others: string; needle: string; rows: readonly Transaction[] }>()
  return (list, c) => {
    if (list !== source) {
      made.clear()
      source = list
    }
    const others = JSON.stringify([c.range.start ?? '', c.range.end ?? '', c.accountId, c.categoryId, c.type])
    const key = `${others}\u0000${c.search}`
    const known = made.get(key)
    if (known) {
      made.delete(key)
      made.set(key, known)
      return known.rows
    }
    const needle = c.search.toLowerCase()
    let from: readonly Transaction[] = list
    for (const m of made.values()) {
      if (m.others === others && needle.includes(m.needle) && m.rows.length < from.length) from = m.rows
    }
    const rows = filterTransactions(from, c)
    made.set(key, { others, needle, rows })
    if (made.size > remember) made.delete(made.keys().next().value as string)
    return rows
  }
}

export interface Totals {
  count: number
  income: Decimal
  expenses: Decimal
  net: Decimal
  // Rows without a category, for the auto-categorise button.
  uncategorized: number
}

// Plain amounts are summed as integer hundredths and the rest through
// Decimal; both are exact, and the integer sums fall back to Decimal should
// they outgrow the integers a double holds exactly. The rows without a
// category are counted in the same pass. A split transaction is listed
// (and counted) but its money is summed through its parts.
export function totalsOf(list: readonly Transaction[]): Totals {
  let incomeCents = 0
  let expenseCents = 0
  let incomeRest = new Decimal(0)
  let expenseRest = new Decimal(0)
  let uncategorized = 0
  for (const t of list) {
    if (!t.category_id) uncategorized++
    const income = t.transaction_type === 'income'
    if ((!income && t.transaction_type !== 'expense') || !countsInTotals(t)) continue
    const cents = centsOf(t.amount)
    if (cents === null) {
      if (income) incomeRest = incomeRest.plus(parseMoney(t.amount))
      else expenseRest = expenseRest.plus(parseMoney(t.amount))
    } else if (income) incomeCents += cents
    else expenseCents += cents
  }
  if (!Number.isSafeInteger(incomeCents) || !Number.isSafeInteger(expenseCents))
    return decimalTotalsOf(list, uncategorized)
  const income = new Decimal(incomeCents).div(100).plus(incomeRest)
  const expenses = new Decimal(expenseCents).div(100).plus(expenseRest)
  return { count: list.length, income, expenses, net: income.minus(expenses), uncategorized }
}

function decimalTotalsOf(list: readonly Transaction[], uncategorized: number): Totals {
  let income = new Decimal(0)
  let expenses = new Decimal(0)
  for (const t of list) {
    if (!countsInTotals(t)) continue
    if (t.transaction_type === 'income') income = income.plus(parseMoney(t.amount))
    else if (t.transaction_type === 'expense') expenses = expenses.plus(parseMoney(t.amount))
  }
  return { count: list.length, income, expenses, net: income.minus(expenses), uncategorized }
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

// The question before a transaction is deleted. Deleting one half of a
// transfer deletes the other half too (a half alone would leave one
// account's balance moved by money that came from nowhere), so the question
// says so, naming the other account when it is known.
export function deleteQuestion(
  t: Pick<Transaction, 'description' | 'transfer_pair_id' | 'transfer_account_id'>,
  accountName: (id: string) => string | undefined,
): string {
  const ask = `Are you sure you want to delete '${t.description}'?`
  if (!t.transfer_pair_id) return `${ask} This action cannot be undone.`
  const other = t.transfer_account_id ? accountName(t.transfer_account_id) : undefined
  const half = other ? `The other half of this transfer, in ${other},` : 'The other half of this transfer'
  return `${ask} ${half} is deleted too. This action cannot be undone.`
}
