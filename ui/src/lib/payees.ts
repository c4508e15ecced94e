// Payee groups, built from the transactions on the client.
import type { Transaction } from '../api/types'
import { countsInTotals } from './ledger'
import { Decimal, MoneyTotal } from './money'

export interface PayeeGroup {
  key: string
  name: string
  count: number
  // What the group's expenses add up to, exactly, and as a number to sort by.
  spent: MoneyTotal
  total: number
  lastDate: string
  categories: string[]
  // The order in which the group was formed, for a stable sort.
  seq: number
}

export type SortKey = 'name' | 'count' | 'total'
export type SortDir = 'asc' | 'desc'

// One pass over the list; payee texts that differ only in case share a
// group, named as the first transaction of the list writes it. A group's
// categories are few, so a list lookup beats a set per group.
export function groupPayees(list: readonly Transaction[]): PayeeGroup[] {
  const groups = new Map<string, PayeeGroup>()
  const out: PayeeGroup[] = []
  for (const t of list) {
    const text = t.payee ? t.payee : t.description
    if (!text) continue
    const key = text.toLowerCase()
    let g = groups.get(key)
    if (!g) {
      g = {
        key,
        name: text,
        count: 0,
        spent: new MoneyTotal(),
        total: 0,
        lastDate: t.date,
        categories: [],
        seq: out.length,
      }
      groups.set(key, g)
      out.push(g)
    }
    g.count += 1
    if (t.transaction_type === 'expense' && countsInTotals(t)) g.spent.add(t.amount)
    if (t.date > g.lastDate) g.lastDate = t.date
    if (t.category_id && !g.categories.includes(t.category_id)) g.categories.push(t.category_id)
  }
  for (const g of out) g.total = g.spent.toNumber()
  return out
}

// The summary cards' figures: every group's spending added exactly, and its
// share per group.
export function payeeSpending(groups: readonly Pick<PayeeGroup, 'spent'>[]): { total: Decimal; average: Decimal } {
  const sum = new MoneyTotal()
  for (const g of groups) sum.addTotal(g.spent)
  const total = sum.value()
  return { total, average: groups.length ? total.div(groups.length) : new Decimal(0) }
}

const collator = new Intl.Collator()

// One comparator per key, so the sort does not choose the field on each of
// its comparisons.
export function sortGroups(groups: readonly PayeeGroup[], key: SortKey, dir: SortDir): PayeeGroup[] {
  const sign = dir === 'asc' ? 1 : -1
  const cmp =
    key === 'name'
      ? (a: PayeeGroup, b: PayeeGroup) => collator.compare(a.name, b.name) * sign || a.seq - b.seq
      : key === 'count'
        ? (a: PayeeGroup, b: PayeeGroup) => (a.count - b.count) * sign || a.seq - b.seq
        : (a: PayeeGroup, b: PayeeGroup) => (a.total - b.total) * sign || a.seq - b.seq
  return groups.slice().sort(cmp)
}

// The keys of a list of groups written one after another, and where each
// begins (one entry more, past the end): one native scan of this text finds
// a search in tens of thousands of keys much sooner than a test of each.
interface KeyText {
  text: string
  starts: Int32Array
}
const keyTexts = new WeakMap<readonly PayeeGroup[], KeyText>()

function keyText(groups: readonly PayeeGroup[]): KeyText {
  let k = keyTexts.get(groups)
  if (!k) {
    const starts = new Int32Array(groups.length + 1)
    let at = 0
    for (let i = 0; i < groups.length; i++) {
      starts[i] = at
      at += groups[i].key.length + 1
    }
    starts[groups.length] = at
    k = { text: groups.map((g) => g.key).join('\n'), starts }
    keyTexts.set(groups, k)
  }
  return k
}

// Makes the key text of `groups` ahead of the first search of them.
export function prepareSearch(groups: readonly PayeeGroup[]): void {
  keyText(groups)
}

// The group whose key holds the place `at` of the key text.
function groupAt(starts: Int32Array, at: number): number {
  let lo = 0
  let hi = starts.length - 2
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (starts[mid] <= at) lo = mid
    else hi = mid - 1
  }
  return lo
}

// Keeps the order of `groups`, so a sorted list stays sorted. A group's key
// is its name in lower case. A search holding the separator could match
// across two keys, so it tests each key instead.
export function filterGroups(groups: readonly PayeeGroup[], search: string): readonly PayeeGroup[] {
  if (!search) return groups
  const s = search.toLowerCase()
  if (s.includes('\n')) return groups.filter((g) => g.key.includes(s))
  const { text, starts } = keyText(groups)
  const out: PayeeGroup[] = []
  for (let at = text.indexOf(s); at >= 0;) {
    const i = groupAt(starts, at)
    out.push(groups[i])
    // The next group's key is searched from its start, so a key holding the
    // search twice is listed once.
    at = text.indexOf(s, starts[i + 1])
  }
  return out
}

// The current key's button turns the direction over; another key starts
// largest first.
export function nextSort(current: { key: SortKey; dir: SortDir }, clicked: SortKey): { key: SortKey; dir: SortDir } {
  if (current.key === clicked) return { key: clicked, dir: current.dir === 'asc' ? 'desc' : 'asc' }
  return { key: clicked, dir: 'desc' }
}

// Up to three known names, and how many distinct ids lie beyond three.
export function categoryBadges(
  group: Pick<PayeeGroup, 'categories'>,
  names: Record<string, { name: string }>,
): { names: string[]; more: number } {
  const known = group.categories.filter((id) => names[id]).map((id) => names[id].name)
  return { names: known.slice(0, 3), more: Math.max(0, group.categories.length - 3) }
}

// The rows of a scrolled list of rows of one height that are drawn: those
// in view and `overscan` more on either side, never past either end.
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  total: number,
  overscan: number,
): { first: number; count: number } {
  const first = Math.min(total, Math.max(0, Math.floor(scrollTop / rowHeight) - overscan))
  const end = Math.min(total, Math.max(0, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan))
  return { first, count: Math.max(0, end - first) }
}
