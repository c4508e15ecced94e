// Calendar dates as the screens read them.

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/

// "YYYY-MM-DD" is midnight of that day in the local zone (the platform's
// parser would take it as UTC, the day before west of Greenwich); anything
// else goes to the platform's parser as it is.
export function parseLocalDate(text: string): Date {
  const m = DAY.exec(text)
  if (!m) return new Date(text)
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
}

const pad = (n: number) => String(n).padStart(2, '0')

export function localDateText(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

export function todayLocal(now = new Date()): string {
  return localDateText(now)
}

export function todayUtc(now = new Date()): string {
  return now.toISOString().slice(0, 10)
}

export type Preset = 'all' | 'this-month' | 'last-month' | 'this-quarter' | 'this-year' | 'last-year' | 'custom'

export const PRESETS: { value: Preset; label: string }[] = [
  { value: 'all', label: 'All Time' },
  { value: 'this-month', label: 'This Month' },
  { value: 'last-month', label: 'Last Month' },
  { value: 'this-quarter', label: 'This Quarter' },
  { value: 'this-year', label: 'This Year' },
  { value: 'last-year', label: 'Last Year' },
  { value: 'custom', label: 'Custom' },
]

export interface DateRange {
  start?: string
  end?: string
}

// First and last day of month m (0-based, may run past the year) of year y.
function monthSpan(y: number, m: number, months = 1): DateRange {
  return { start: localDateText(new Date(y, m, 1)), end: localDateText(new Date(y, m + months, 0)) }
}

export function presetRange(preset: Preset, now: Date, customStart = '', customEnd = ''): DateRange {
  const y = now.getFullYear()
  const m = now.getMonth()
  switch (preset) {
    case 'this-month':
      return monthSpan(y, m)
    case 'last-month':
      return monthSpan(y, m - 1)
    case 'this-quarter':
      return monthSpan(y, m - (m % 3), 3)
    case 'this-year':
      return { start: `${y}-01-01`, end: `${y}-12-31` }
    case 'last-year':
      return { start: `${y - 1}-01-01`, end: `${y - 1}-12-31` }
    case 'custom':
      return { ...(customStart ? { start: customStart } : {}), ...(customEnd ? { end: customEnd } : {}) }
    default:
      return {}
  }
}
