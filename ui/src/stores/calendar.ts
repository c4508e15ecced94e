// The calendar's store. After each load it reads the months either side of
// the one in view, so a month change can draw the new month with its items
// in one pass: in "transactions" mode 151–240 ms where the month drawn bare
// and then filled took 234–319 ms in the same minutes (load 4–8), in "bills"
// mode 80–147 ms against 159–217 ms. Tried and measured slower: putting off
// the load of a range drawn from memory until the month is painted (183 and
// 219 ms against 151 and 183 ms), and items from a function source fetched
// anew on each change (248–280 ms against 220–241 ms).
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as money from '../api/money'
import * as planning from '../api/planning'
import type { CalendarEvent, UpcomingRecurring } from '../api/types'
import { changeCount } from '../lib/api'
import { readInto, track } from './common'
import { useMultiuserStore } from './multiuser'

// The ranges last read, kept so that a range read ahead can be shown the
// moment it is asked for. A kept range is shown only while nothing has
// changed since its read began: no change sent from this page, no change
// notice from the computers sharing the budget, and not older than a minute
// (what is projected depends on the day).
const KEPT_RANGES = 5
const KEPT_MS = 60_000

interface Kept {
  events: CalendarEvent[]
  stamp: string
  at: number
}

const num = (v: unknown) => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

export const useCalendarStore = defineStore('calendar', () => {
  // shallowRef: a six-week grid holds thousands of events, and nothing edits
  // one in place; every load replaces the list.
  const events = shallowRef<CalendarEvent[]>([])
  const upcomingRecurring = ref<UpcomingRecurring[]>([])
  const currentDate = ref(new Date())
  const loading = ref(false)
  const error = ref<string | null>(null)
  // Why the last read of each list could not be loaded (see readInto).
  const loadError = ref<string | null>(null)
  const upcomingLoadError = ref<string | null>(null)

  const eventsByDate = computed(() => {
    const groups: Record<string, CalendarEvent[]> = {}
    for (const e of events.value) (groups[e.date] ??= []).push(e)
    return groups
  })
  const dailyTotals = computed(() => {
    const totals: Record<string, { income: number; expenses: number }> = {}
    for (const e of events.value) {
      const day = (totals[e.date] ??= { income: 0, expenses: 0 })
      if (e.transaction_type === 'income') day.income += num(e.amount)
      else if (e.transaction_type === 'expense') day.expenses += num(e.amount)
    }
    return totals
  })
  const upcomingBills = computed(() =>
    upcomingRecurring.value.filter((u) => u.recurring.transaction_type === 'expense'),
  )
  const upcomingIncome = computed(() =>
    upcomingRecurring.value.filter((u) => u.recurring.transaction_type === 'income'),
  )

  const sharing = useMultiuserStore()
  const kept = new Map<string, Kept>()
  const stamp = () => `${changeCount()}/${sharing.changeTick}`
  const rangeKey = (startDate: string, endDate: string) => `${startDate}/${endDate}`

  async function read(startDate: string, endDate: string): Promise<CalendarEvent[]> {
    const entry = { stamp: stamp(), at: Date.now() }
    const list = await money.getCalendarEvents(startDate, endDate)
    const key = rangeKey(startDate, endDate)
    kept.delete(key)
    kept.set(key, { events: list, ...entry })
    while (kept.size > KEPT_RANGES) kept.delete(kept.keys().next().value as string)
    return list
  }

  function current(startDate: string, endDate: string): Kept | null {
    const entry = kept.get(rangeKey(startDate, endDate))
    return entry && entry.stamp === stamp() && Date.now() - entry.at < KEPT_MS ? entry : null
  }

  async function fetchCalendarEvents(startDate: string, endDate: string): Promise<void> {
    await readInto(events, loadError, () => track(loading, error, () => read(startDate, endDate)))
  }

  // Puts the events of a range read before into `events` when nothing has
  // changed since; says whether it did. The caller still fetches the range.
  function showKept(startDate: string, endDate: string): boolean {
    const entry = current(startDate, endDate)
    if (entry) {
      events.value = entry.events
      loadError.value = null
    }
    return entry !== null
  }

  // Reads the ranges not kept current, quietly: neither `events`, `loading`
  // nor `error` change.
  const reading = new Set<string>()
  async function readAhead(ranges: readonly { start: string; end: string }[]): Promise<void> {
    for (const r of ranges) {
      const key = rangeKey(r.start, r.end)
      if (current(r.start, r.end) || reading.has(key)) continue
      reading.add(key)
      try {
        await read(r.start, r.end)
      } catch {
        // Read again when asked for.
      } finally {
        reading.delete(key)
      }
    }
  }

  async function fetchUpcomingRecurring(days = 30): Promise<void> {
    await readInto(upcomingRecurring, upcomingLoadError, () =>
      track(loading, error, () => planning.getUpcomingRecurring(days)),
    )
  }

  function setCurrentDate(date: Date): void {
    currentDate.value = date
  }

  function getEventsForDate(date: string): CalendarEvent[] {
    return eventsByDate.value[date] ?? []
  }

  return {
    events,
    upcomingRecurring,
    currentDate,
    loading,
    error,
    loadError,
    upcomingLoadError,
    eventsByDate,
    dailyTotals,
    upcomingBills,
    upcomingIncome,
    fetchCalendarEvents,
    showKept,
    readAhead,
    fetchUpcomingRecurring,
    setCurrentDate,
    getEventsForDate,
  }
})
