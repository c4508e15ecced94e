// The Reports screen's figures: ranges, net worth and its history, the
// year-over-year changes, savings-rate analytics and the CSV export.
import type { Account, CashFlowReport, MonthlyTrend } from '../api/types'
import { liabilities, netWorth } from './accounts'
import { parseLocalDate } from './dates'
import { MoneyTotal, moneyToNumber, parseMoney, percentOf } from './money'
import { csvText } from './transactionCsv'
import { readStoredList } from './storedList'

export type Range = 'month' | 'quarter' | 'year' | 'all'

export const RANGES: { value: Range; label: string }[] = [
  { value: 'month', label: 'Month' },
  { value: 'quarter', label: 'Quarter' },
  { value: 'year', label: 'Year' },
  { value: 'all', label: 'All Time' },
]

const pad = (n: number) => String(n).padStart(2, '0')
const day = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`

export interface DateSpan {
  start: string
  end: string
}

// From the first day of the month `back` months before `at`'s month to the
// last day of `at`'s month; "all" starts in 1900.
function spanEnding(at: Date, range: Range): DateSpan {
  const y = at.getFullYear()
  const m = at.getMonth()
  const end = day(new Date(y, m + 1, 0))
  const back = range === 'month' ? 0 : range === 'quarter' ? 2 : 11
  return { start: range === 'all' ? '1900-01-01' : day(new Date(y, m - back, 1)), end }
}

export function reportRange(range: Range, now = new Date()): DateSpan {
  return spanEnding(now, range)
}

// The same rules from the date one year before today (29 February falls
// back to the 28th).
export function lastYearRange(range: Range, now = new Date()): DateSpan {
  const y = now.getFullYear() - 1
  const m = now.getMonth()
  const d = Math.min(now.getDate(), new Date(y, m + 1, 0).getDate())
  return spanEnding(new Date(y, m, d), range)
}

// The core refuses a cash-flow range longer than 100 years (it reckons a
// balance for every day), which "all" from 1900 is: its cash flow starts
// instead at the first day of the month 1199 months before the end.
export function cashFlowSpan(span: DateSpan): DateSpan {
  const [y, m] = span.end.split('-').map(Number)
  const earliest = day(new Date(y, m - 1 - 1199, 1))
  return span.start < earliest ? { start: earliest, end: span.end } : span
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
const monthKey = (year: number, month: number) => year * 12 + month

// The totals of the cash flow of a span of whole months (a cash-flow span:
// it starts on a first and ends on a last day), added up from the trends of
// every month: a month's income and expenses are the sums of its income and
// expense rows, split parents left out, as a cash-flow report adds them, so
// the sums over the span's months are that report's totals. For all time at
// 100,000 transactions this stands in for two cash-flow reports of 36,500
// days each (2.6 MB apiece, and most of the screen's time), of which the
// screen shows only these three figures.
export function flowOfMonths(trends: readonly MonthlyTrend[], span: DateSpan): CashFlow {
  const [sy, sm] = span.start.split('-').map(Number)
  const [ey, em] = span.end.split('-').map(Number)
  const from = monthKey(sy, sm - 1)
  const to = monthKey(ey, em - 1)
  const income = new MoneyTotal()
  const expenses = new MoneyTotal()
  for (const t of trends) {
    const month = MONTHS.indexOf(t.month)
    const key = monthKey(t.year, month)
    if (month < 0 || key < from || key > to) continue
    income.add(t.income)
    expenses.add(t.expenses)
  }
  const inc = income.value()
  const exp = expenses.value()
  return { total_income: inc.toFixed(), total_expenses: exp.toFixed(), net_cash_flow: inc.minus(exp).toFixed() }
}

export interface NetWorthFigures {
  assets: number
  liabilities: number
  netWorth: number
}

// Net worth is every balance with its own sign, as on the Accounts screen (a
// card or loan that is owed is negative already). Liabilities are what the
// cards and loans owe, as that screen lists them; assets are all the rest,
// "other" accounts and an overpaid card included, so the three figures
// always add up.
export function netWorthFigures(accounts: readonly Pick<Account, 'balance' | 'account_type'>[]): NetWorthFigures {
  const total = netWorth(accounts)
  const owed = liabilities(accounts)
  return {
    assets: moneyToNumber(total.minus(owed)),
    liabilities: moneyToNumber(owed),
    netWorth: moneyToNumber(total),
  }
}

export const HISTORY_KEY = 'vornkettle_networth_history'
export const HISTORY_DAYS = 365

export interface Snapshot extends NetWorthFigures {
  date: string
}

export function readNetWorthHistory(text: string | null): Snapshot[] {
  return readStoredList<Snapshot>(text, 'Failed to load net worth history:')
}

// Today's snapshot replaces one of the same date or is added; the newest
// HISTORY_DAYS are kept, oldest first.
export function recordSnapshot(history: readonly Snapshot[], figures: NetWorthFigures, now = new Date()): Snapshot[] {
  const date = day(now)
  const next = history.filter((s) => s.date !== date)
  next.push({ date, ...figures })
  next.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0))
  return next.length > HISTORY_DAYS ? next.slice(next.length - HISTORY_DAYS) : next
}

const DAY_MS = 24 * 60 * 60 * 1000

// The change against the newest snapshot at least `days` before the newest.
function changeOver(history: readonly Snapshot[], days: number): number | null {
  const latest = history[history.length - 1]
  const at = parseLocalDate(latest.date).getTime()
  for (let i = history.length - 2; i >= 0; i--) {
    // Whole calendar days: rounding absorbs a change of daylight-saving time.
    if (Math.round((at - parseLocalDate(history[i].date).getTime()) / DAY_MS) >= days)
      return latest.netWorth - history[i].netWorth
  }
  return null
}

export function netWorthChanges(history: readonly Snapshot[]): { d7: number | null; d30: number | null } {
  if (history.length < 2) return { d7: null, d30: null }
  return { d7: changeOver(history, 7), d30: changeOver(history, 30) }
}

// The totals of a cash-flow report, as the core answers them or as they are
// summed from months.
export type CashFlow = Pick<CashFlowReport, 'total_income' | 'total_expenses' | 'net_cash_flow'>

const num = (v: unknown) => moneyToNumber(parseMoney(v as string))

export function yearOverYear(current: CashFlow, lastYear: CashFlow) {
  const change = (now: string, then: string) =>
    num(then) > 0 ? moneyToNumber(percentOf(parseMoney(now).minus(parseMoney(then)), then)) : 0
  return {
    income: change(current.total_income, lastYear.total_income),
    expenses: change(current.total_expenses, lastYear.total_expenses),
    showIncome: num(lastYear.total_income) > 0,
    showExpenses: num(lastYear.total_expenses) > 0,
  }
}

// One decimal ("25.0", "-0.4"); a bare "0" without income.
export function savingsRate(flow: CashFlow): string {
  const income = num(flow.total_income)
  return income > 0 ? ((num(flow.net_cash_flow) / income) * 100).toFixed(1) : '0'
}

// The list already shown when the new one holds the same rows, else the new
// one: a chart handed the same list is not updated, so it is not drawn and
// animated again for figures that did not change (the trends and the
// history are the same whatever the range).
export function sameOr<T>(shown: readonly T[], next: readonly T[]): readonly T[] {
  if (shown === next) return shown
  if (shown.length !== next.length) return next
  for (let i = 0; i < next.length; i++) if (!sameValue(shown[i], next[i])) return next
  return shown
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  if (Array.isArray(a) !== Array.isArray(b)) return false
  const keys = Object.keys(a)
  if (keys.length !== Object.keys(b).length) return false
  return keys.every(
    (k) =>
      Object.prototype.hasOwnProperty.call(b, k) &&
      sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]),
  )
}

export interface SpendingRow {
  category_id: string | null
  category_name: string
  category_color: string
  total: string
  percentage: number
}

const toNumber = (v: string) => {
  const n = Number.parseFloat(v)
  return Number.isFinite(n) ? n : 0
}

export interface MonthRate {
  label: string
  income: number
  expenses: number
  net: number
  rate: number
}

export function monthRates(trends: readonly MonthlyTrend[]): MonthRate[] {
  return trends.map((t) => {
    const income = toNumber(t.income)
    const net = toNumber(t.net)
    return {
      label: `${t.month} ${t.year}`,
      income,
      expenses: toNumber(t.expenses),
      net,
      rate: income > 0 ? (net / income) * 100 : 0,
    }
  })
}

export interface Analytics {
  average: number
  current: number
  totalSaved: number
  positiveMonths: number
  months: number
  best: MonthRate
  lowest: MonthRate
}

export function savingsAnalytics(trends: readonly MonthlyTrend[]): Analytics | null {
  const months = monthRates(trends).filter((m) => m.income > 0)
  if (months.length === 0) return null
  // A stable sort: on equal rates the best is the earlier month and the
  // lowest the later one.
  const sorted = months.slice().sort((a, b) => b.rate - a.rate)
  return {
    average: months.reduce((s, m) => s + m.rate, 0) / months.length,
    current: months[months.length - 1].rate,
    totalSaved: months.reduce((s, m) => s + m.net, 0),
    positiveMonths: months.filter((m) => m.net > 0).length,
    months: months.length,
    best: sorted[0],
    lowest: sorted[sorted.length - 1],
  }
}

export function rateColour(r: number): 'green' | 'yellow' | 'orange' | 'red' {
  return r >= 20 ? 'green' : r >= 10 ? 'yellow' : r >= 0 ? 'orange' : 'red'
}

export function rateRemark(r: number): string {
  return r >= 20 ? 'Excellent!' : r >= 15 ? 'Great progress!' : r >= 10 ? 'Good start' : 'Room to improve'
}

export function rateBarColour(r: number): string {
  return r >= 20
    ? 'rgba(34, 197, 94, 0.5)'
    : r >= 10
      ? 'rgba(234, 179, 8, 0.5)'
      : r >= 0
        ? 'rgba(251, 146, 60, 0.5)'
        : 'rgba(239, 68, 68, 0.5)'
}

export function usd(value: number): string {
  return new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD' }).format(value)
}

export const money = (v: unknown) => usd(num(v))

export interface ReportData {
  range: Range
  span: DateSpan
  figures: NetWorthFigures
  cashFlow: CashFlow | null
  spending: SpendingRow[]
  trends: MonthlyTrend[]
}

const plain = (v: unknown) => num(v).toFixed(2)

function generatedStamp(now: Date): string {
  return `${day(now)} ${pad(now.getHours())}:${pad(now.getMinutes())}`
}

// A chart's legend is drawn on one line and never wraps: a longer name is
// cut to `max` characters (counted as the person sees them) with "…". The
// full name stays in the list under the chart and in its tooltip.
export function legendText(name: string, max = 40): string {
  const chars = [...name]
  return chars.length <= max ? name : `${chars.slice(0, max - 1).join('')}…`
}

export function rangeWord(range: Range): string {
  return range.charAt(0).toUpperCase() + range.slice(1)
}

export function reportFileName(span: DateSpan, extension: 'csv' | 'pdf'): string {
  return `vornkettle-report-${span.start}-to-${span.end}.${extension}`
}

// The category name is the only text cell: quoted when it holds a quote,
// a comma or a line feed, and guarded against being read as a formula.
export function reportCsv(data: ReportData, now = new Date()): string {
  const lines = [
    `vornKettle Financial Report - ${rangeWord(data.range)}`,
    `Period: ${data.span.start} to ${data.span.end}`,
    `Generated: ${generatedStamp(now)}`,
    '',
    'NET WORTH SUMMARY',
    'Type,Amount',
    `Assets,${data.figures.assets.toFixed(2)}`,
    `Liabilities,${data.figures.liabilities.toFixed(2)}`,
    `Net Worth,${data.figures.netWorth.toFixed(2)}`,
    '',
  ]
  if (data.cashFlow) {
    lines.push(
      'CASH FLOW SUMMARY',
      'Metric,Amount',
      `Total Income,${plain(data.cashFlow.total_income)}`,
      `Total Expenses,${plain(data.cashFlow.total_expenses)}`,
      `Net Cash Flow,${plain(data.cashFlow.net_cash_flow)}`,
      '',
    )
  }
  if (data.spending.length > 0) {
    lines.push('SPENDING BY CATEGORY', 'Category,Amount,Percentage')
    for (const s of data.spending)
      lines.push(`${csvText(s.category_name)},${plain(s.total)},${Number(s.percentage).toFixed(1)}%`)
    lines.push('')
  }
  if (data.trends.length > 0) {
    lines.push('MONTHLY TRENDS', 'Month,Year,Income,Expenses,Net')
    for (const t of data.trends)
      lines.push(`${t.month},${t.year},${plain(t.income)},${plain(t.expenses)},${plain(t.net)}`)
  }
  return lines.join('\n')
}
