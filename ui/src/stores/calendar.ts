import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as money from '../api/money'
import * as planning from '../api/planning'
import type { CalendarEvent, UpcomingRecurring } from '../api/types'
import { track } from './common'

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
  const upcomingBills = computed(() => upcomingRecurring.value.filter((u) => u.recurring.transaction_type === 'expense'))
  const upcomingIncome = computed(() => upcomingRecurring.value.filter((u) => u.recurring.transaction_type === 'income'))

  async function fetchCalendarEvents(startDate: string, endDate: string): Promise<void> {
    try {
      events.value = await track(loading, error, () => money.getCalendarEvents(startDate, endDate))
    } catch {
      // error keeps the text.
    }
  }

  async function fetchUpcomingRecurring(days = 30): Promise<void> {
    try {
      upcomingRecurring.value = await track(loading, error, () => planning.getUpcomingRecurring(days))
    } catch {
      // error keeps the text.
    }
  }

  function setCurrentDate(date: Date): void {
    currentDate.value = date
  }

  function getEventsForDate(date: string): CalendarEvent[] {
    return eventsByDate.value[date] ?? []
  }

  return {
    events, upcomingRecurring, currentDate, loading, error, eventsByDate, dailyTotals, upcomingBills, upcomingIncome,
    fetchCalendarEvents, fetchUpcomingRecurring, setCurrentDate, getEventsForDate,
  }
})
