// The items the bill calendar puts on its grid, built from the calendar
// store's events or the upcoming list. Titles are plain text: the grid is
// given them as text, never as markup.
import type { CalendarEvent, UpcomingRecurring } from '../api/types'
import { localDateText } from './dates'
import { transferDirection } from './ledger'

export const RED = '#ef4444'
export const GREEN = '#22c55e'
export const INDIGO = '#6366f1'

export type Role = 'income' | 'expense' | 'collapse-header'

export interface GridItem {
  id: string
  title: string
  start: string
  color: string
  order: number
  role: Role
  summary: boolean
  date: string
}

// What the grid is given for one item. The grid calls back for its content
// and classes (itemTitle and itemClasses below) on every pass.
export interface GridEvent {
  id: string
  title: string
  start: string
  allDay: true
  color: string
  extendedProps: { order: number; role: Role; summary: boolean; date: string }
}

export function gridEvent(i: GridItem): GridEvent {
  return {
    id: i.id,
    title: i.title,
    start: i.start,
    allDay: true,
    color: i.color,
    extendedProps: { order: i.order, role: i.role, summary: i.summary, date: i.date },
  }
}

// The text an item shows: a summary has a small "▶" before its title.
export function itemTitle(title: string, role: Role, summary: boolean): string {
  return summary && role !== 'collapse-header' ? `▶ ${title}` : title
}

// The role class of an item, and the summary class of summaries and headers.
export function itemClasses(role: Role, summary: boolean): string[] {
  return summary ? [`vk-cal-${role}`, 'vk-cal-summary'] : [`vk-cal-${role}`]
}

// The dates the month grid shows for the month `month` (0-based, any integer:
// -1 is the December before) of `year`: six weeks from the Sunday on or
// before the 1st; `end` is the day after the last.
export function monthGridRange(year: number, month: number): { start: string; end: string } {
  const lead = new Date(year, month, 1).getDay()
  return {
    start: localDateText(new Date(year, month, 1 - lead)),
    end: localDateText(new Date(year, month, 1 - lead + 42)),
  }
}

// The dates of the month list: the month itself, `end` the 1st of the next.
export function monthListRange(year: number, month: number): { start: string; end: string } {
  return { start: localDateText(new Date(year, month, 1)), end: localDateText(new Date(year, month + 1, 1)) }
}

const num = (v: unknown) => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

// Whole dollars with the en-US thousands separators ("$1,450"), as every
// other amount on the screens is grouped. `|| 0` keeps a total that rounds
// to nothing from reading "$-0".
export const whole = (n: number) => `$${(Number(n.toFixed(0)) || 0).toLocaleString('en-US')}`

function dayCounts(events: readonly CalendarEvent[]) {
  let bills = 0
  let billTotal = 0
  let deposits = 0
  let depositTotal = 0
  for (const e of events) {
    if (e.transaction_type === 'expense') {
      bills += 1
      billTotal += num(e.amount)
    } else if (e.transaction_type === 'income') {
      deposits += 1
      depositTotal += num(e.amount)
    }
  }
  return { bills, billTotal, deposits, depositTotal }
}

// Money in or out of the event's own account: the incoming half of a
// transfer is money in there; everything else that is not income goes out.
export function comesIn(e: { transaction_type: string; title: string }): boolean {
  return e.transaction_type === 'income' || (e.transaction_type === 'transfer' && transferDirection(e.title) === 'in')
}

function eventItems(date: string, events: readonly CalendarEvent[]): GridItem[] {
  return events.map((e, i) => {
    const income = comesIn(e)
    return {
      id: `event-${e.id}-${i}`,
      title: `${income ? '+' : '-'}${whole(num(e.amount))} ${e.title}`,
      start: date,
      color: e.category_color || (income ? GREEN : RED),
      order: i + 1,
      role: income ? 'income' : 'expense',
      summary: false,
      date,
    }
  })
}

export function transactionItems(
  byDate: Record<string, CalendarEvent[]>,
  expandedAll: boolean,
  expandedDays: ReadonlySet<string>,
): GridItem[] {
  const out: GridItem[] = []
  for (const [date, events] of Object.entries(byDate)) {
    const c = dayCounts(events)
    if (expandedDays.has(date)) {
      const parts: string[] = []
      if (c.bills) parts.push(`${c.bills} bill${c.bills > 1 ? 's' : ''}: ${whole(c.billTotal)}`)
      if (c.deposits) parts.push(`${c.deposits} deposit${c.deposits > 1 ? 's' : ''}: ${whole(c.depositTotal)}`)
      out.push({
        id: `header-${date}`,
        title: `▼ ${parts.join(' | ')}`,
        start: date,
        color: INDIGO,
        order: -1,
        role: 'collapse-header',
        summary: true,
        date,
      })
      out.push(...eventItems(date, events))
    } else if (expandedAll) {
      out.push(...eventItems(date, events))
    } else {
      if (c.bills) {
        out.push({
          id: `bills-${date}`,
          title: `${c.bills === 1 ? '1 bill' : `${c.bills} bills`}: ${whole(c.billTotal)}`,
          start: date,
          color: RED,
          order: 0,
          role: 'expense',
          summary: true,
          date,
        })
      }
      if (c.deposits) {
        out.push({
          id: `deposits-${date}`,
          title: `${c.deposits === 1 ? '1 deposit' : `${c.deposits} deposits`}: ${whole(c.depositTotal)}`,
          start: date,
          color: GREEN,
          order: 1,
          role: 'income',
          summary: true,
          date,
        })
      }
    }
  }
  return out
}

export function billItems(upcoming: readonly UpcomingRecurring[]): GridItem[] {
  return upcoming.map((u) => {
    const income = u.recurring.transaction_type === 'income'
    return {
      id: `bill-${u.recurring.id}-${u.next_date}`,
      title: `${income ? '+' : '-'}${whole(num(u.recurring.amount))} ${u.recurring.description}`,
      start: u.next_date,
      color: u.recurring.transaction_type === 'expense' ? RED : GREEN,
      order: 0,
      role: income ? 'income' : 'expense',
      summary: false,
      date: u.next_date,
    }
  })
}

export interface BillFigures {
  count: number
  expenses: number
  income: number
  net: number
}

// Over the entries due in the month of `monthStart` ("YYYY-MM-...").
export function monthBillFigures(upcoming: readonly UpcomingRecurring[], monthStart: string): BillFigures {
  const prefix = monthStart.slice(0, 7)
  const inMonth = upcoming.filter((u) => u.next_date.slice(0, 7) === prefix)
  const sum = (type: string) =>
    inMonth.filter((u) => u.recurring.transaction_type === type).reduce((s, u) => s + num(u.recurring.amount), 0)
  const expenses = sum('expense')
  const income = sum('income')
  return { count: inMonth.length, expenses, income, net: income - expenses }
}

export function nextThirtyDays(upcoming: readonly UpcomingRecurring[]): UpcomingRecurring[] {
  return upcoming.filter((u) => u.days_until >= 0 && u.days_until <= 30).sort((a, b) => a.days_until - b.days_until)
}

export interface DayItem {
  title: string
  amount: string
  transaction_type: string
  category_name?: string | null
  account_name: string
  is_recurring: boolean
  recurring_id?: string
}

export function billDayItems(upcoming: readonly UpcomingRecurring[], date: string): DayItem[] {
  return upcoming
    .filter((u) => u.next_date.slice(0, 10) === date)
    .map((u) => ({
      title: u.recurring.description,
      amount: u.recurring.amount,
      transaction_type: u.recurring.transaction_type,
      category_name: u.category_name,
      account_name: u.account_name,
      is_recurring: true,
      recurring_id: u.recurring.id,
    }))
}

export function dailyTotal(items: readonly Pick<DayItem, 'amount' | 'transaction_type' | 'title'>[]): number {
  return items.reduce((s, i) => s + (comesIn(i) ? num(i.amount) : -num(i.amount)), 0)
}
