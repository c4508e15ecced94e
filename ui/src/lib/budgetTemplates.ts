// The budget templates and how one is applied: a row becomes a monthly
// budget when an expense category's name contains the row's or is
// contained in it.
import type { Budget, Category, CreateBudgetRequest } from '../api/types'

export interface TemplateRow {
  name: string
  percentage: number
}

export interface BudgetTemplate {
  id: string
  name: string
  description: string
  // An outline icon's path (24 × 24), drawn without relying on an emoji font.
  icon: string
  rows: TemplateRow[]
}

const rows = (list: [string, number][]): TemplateRow[] => list.map(([name, percentage]) => ({ name, percentage }))

export const BUDGET_TEMPLATES: BudgetTemplate[] = [
  {
    id: '50-30-20',
    name: '50/30/20 Rule',
    description: 'Popular rule: 50% needs, 30% wants, 20% savings',
    icon: 'M3 6l3 1m0 0l-3 9a5.002 5.002 0 006.001 0M6 7l3 9M6 7l6-2m6 2l3-1m-3 1l-3 9a5.002 5.002 0 006.001 0M18 7l3 9m-3-9l-6-2m0-2v2m0 16V5m0 16H9m3 0h3',
    rows: rows([
      ['Housing', 25],
      ['Transportation', 10],
      ['Utilities', 5],
      ['Groceries', 10],
      ['Entertainment', 10],
      ['Dining Out', 10],
      ['Shopping', 10],
      ['Savings', 20],
    ]),
  },
  {
    id: 'zero-based',
    name: 'Zero-Based Budget',
    description: 'Every dollar has a job - detailed category tracking',
    icon: 'M9 12l2 2 4-4m6 2a9 9 0 11-18 0 9 9 0 0118 0z',
    rows: rows([
      ['Housing', 25],
      ['Utilities', 5],
      ['Groceries', 10],
      ['Transportation', 10],
      ['Insurance', 5],
      ['Healthcare', 5],
      ['Dining Out', 5],
      ['Entertainment', 5],
      ['Personal Care', 3],
      ['Clothing', 3],
      ['Education', 4],
      ['Savings', 15],
      ['Debt Payments', 5],
    ]),
  },
  {
    id: 'minimalist',
    name: 'Minimalist Budget',
    description: 'Simple categories for straightforward tracking',
    icon: 'M5 3v4M3 5h4M6 17v4m-2-2h4m5-16l2.286 6.857L21 12l-5.714 2.143L13 21l-2.286-6.857L5 12l5.714-2.143L13 3z',
    rows: rows([
      ['Fixed Expenses', 50],
      ['Variable Expenses', 30],
      ['Savings', 20],
    ]),
  },
  {
    id: 'family',
    name: 'Family Budget',
    description: 'Comprehensive budget for households with children',
    icon: 'M3 12l2-2m0 0l7-7 7 7M5 10v10a1 1 0 001 1h3m10-11l2 2m-2-2v10a1 1 0 01-1 1h-3m-6 0a1 1 0 001-1v-4a1 1 0 011-1h2a1 1 0 011 1v4a1 1 0 001 1m-6 0h6',
    rows: rows([
      ['Housing', 28],
      ['Groceries', 12],
      ['Transportation', 10],
      ['Utilities', 5],
      ['Childcare', 10],
      ['Healthcare', 5],
      ['Education', 5],
      ['Entertainment', 5],
      ['Savings', 15],
      ['Emergency Fund', 5],
    ]),
  },
]

export const readIncome = (v: unknown): number => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

export function rowAmount(income: number, percentage: number): number {
  return (income * percentage) / 100
}

export function matchCategory(row: string, expense: readonly Category[]): Category | undefined {
  const r = row.toLowerCase()
  return expense.find((c) => {
    const n = c.name.toLowerCase()
    return n.includes(r) || r.includes(n)
  })
}

// The budgets a template makes, in template order; rows without a match are
// left out.
export function templateBudgets(
  template: BudgetTemplate,
  income: number,
  expense: readonly Category[],
  startDate: string,
): CreateBudgetRequest[] {
  const out: CreateBudgetRequest[] = []
  for (const row of template.rows) {
    const category = matchCategory(row.name, expense)
    if (!category) continue
    out.push({
      name: `${row.name} Budget`,
      category_id: category.id,
      amount: rowAmount(income, row.percentage).toFixed(2),
      period: 'monthly',
      start_date: startDate,
      rollover: false,
    })
  }
  return out
}

// What the apply loop reports: it never claims success for nothing.
export function templateResult(created: number): string {
  if (created === 0) return "No budgets were created: none of this template's categories match your expense categories."
  return `Budget template applied successfully! ${created} budget${created === 1 ? '' : 's'} created.`
}

// What the budget dialogs hold while a budget is made or edited: the amount
// as typed, and the category only while one is made.
export interface BudgetForm {
  category_id?: string
  name: string
  amount: string | number
  period: Budget['period']
  start_date: string
  rollover: boolean
}

export const PERIODS = [
  { value: 'weekly', label: 'Weekly' },
  { value: 'biweekly', label: 'Bi-weekly' },
  { value: 'monthly', label: 'Monthly' },
  { value: 'quarterly', label: 'Quarterly' },
  { value: 'yearly', label: 'Yearly' },
] as const

export function usedText(percentage: number): string {
  return `${(Number.isFinite(percentage) ? percentage : 0).toFixed(1)}% used`
}

export function barWidth(percentage: number): number {
  return Math.max(0, Math.min(100, Number.isFinite(percentage) ? percentage : 0))
}

export const NOTHING_BUDGETED_TEXT = 'Nothing budgeted'

// What a budget's bar and its line under it say of its use. A budget of 0
// has no percentage (the core reports 0); once anything is spent it is all
// over, so the bar is full and the line says that nothing was budgeted
// instead of a "0.0% used" beside "Over by".
export function budgetUse(
  s: { budget: { amount: string }; spent: string; percentage_used: number; is_over_budget: boolean },
  decimals = 1,
): { text: string; width: number } {
  const amount = Number.parseFloat(s.budget.amount)
  if (s.is_over_budget && (!Number.isFinite(amount) || amount === 0)) return { text: NOTHING_BUDGETED_TEXT, width: 100 }
  const pct = Number.isFinite(s.percentage_used) ? s.percentage_used : 0
  return { text: `${pct.toFixed(decimals)}% used`, width: barWidth(pct) }
}

// "groceries · monthly · 2026-12-01 to 2026-12-31" with every word's first
// letter upper-cased.
export function titleWords(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase())
}
