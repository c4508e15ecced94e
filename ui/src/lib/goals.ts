// The figures of a savings goal's card, computed on the screen.
import type { GoalType, SavingsGoal } from '../api/types'
import { parseLocalDate } from './dates'
import { parseMoney } from './money'

const num = (v: unknown) => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

const DAY_MS = 24 * 60 * 60 * 1000

// What the goal dialogs hold while a goal is made or edited: amounts as
// typed, and a date or notes left out until given.
export interface GoalForm {
  name: string
  goal_type: GoalType
  target_amount: string | number
  current_amount: string | number
  target_date: string | undefined
  color: string
  notes: string | null | undefined
}

export function progressPercent(g: Pick<SavingsGoal, 'current_amount' | 'target_amount'>): number {
  const target = num(g.target_amount) || 1
  return Math.min(100, (num(g.current_amount) / target) * 100)
}

export function remaining(g: Pick<SavingsGoal, 'current_amount' | 'target_amount'>): number {
  return Math.max(0, num(g.target_amount) - num(g.current_amount))
}

// Whole elapsed 24-hour periods from now to local midnight of the target
// date, toward zero; none without a date.
export function daysLeft(g: Pick<SavingsGoal, 'target_date'>, now = new Date()): number | null {
  if (!g.target_date) return null
  return Math.trunc((parseLocalDate(g.target_date).getTime() - now.getTime()) / DAY_MS)
}

export function monthlyNeeded(
  g: Pick<SavingsGoal, 'current_amount' | 'target_amount' | 'target_date'>,
  now = new Date(),
): number | null {
  const d = daysLeft(g, now)
  if (d === null || d <= 0) return null
  return remaining(g) / (d / 30)
}

export function quickAmounts(g: Pick<SavingsGoal, 'current_amount' | 'target_amount'>): string[] {
  const r = remaining(g)
  return [0.1, 0.25, 0.5, 1].map((f) => (r * f).toFixed(2))
}

// The saved amount after a contribution, added exactly and written with at
// least two decimals but never fewer than either amount has: rounding to
// cents would change a contribution the core keeps to the digit.
export function newCurrentAmount(current: unknown, contribution: unknown): string {
  const a = parseMoney(String(current ?? ''))
  const b = parseMoney(String(contribution ?? ''))
  return a.plus(b).toFixed(Math.max(2, a.decimalPlaces(), b.decimalPlaces()))
}

export const reached = (g: Pick<SavingsGoal, 'current_amount' | 'target_amount'>) =>
  num(g.current_amount) >= num(g.target_amount)

// Active goals first, then by progress, highest first; ties keep list order.
export function orderGoals<G extends SavingsGoal>(list: readonly G[]): G[] {
  return list
    .map((g, i) => ({ g, i, active: g.status === 'active' ? 0 : 1, p: progressPercent(g) }))
    .sort((a, b) => a.active - b.active || b.p - a.p || a.i - b.i)
    .map((x) => x.g)
}

export function goalTotals(list: readonly SavingsGoal[]): { saved: number; target: number; active: number } {
  return {
    saved: list.reduce((s, g) => s + num(g.current_amount), 0),
    target: list.reduce((s, g) => s + num(g.target_amount), 0),
    active: list.filter((g) => g.status === 'active').length,
  }
}

export function goalTypeLabel(type: string): string {
  return type.replace('_', ' ').replace(/\b\w/g, (c) => c.toUpperCase())
}

export const GOAL_TYPES = [
  { value: 'savings', label: 'Savings' },
  { value: 'debt_payoff', label: 'Debt Payoff' },
  { value: 'purchase', label: 'Purchase' },
  { value: 'emergency', label: 'Emergency Fund' },
  { value: 'custom', label: 'Custom' },
] as const
