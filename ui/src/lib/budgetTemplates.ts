// The budget templates and how one is applied: a row becomes a monthly
// budget when an expense category's name contains the row's or is
// contained in it.
import type { Category, CreateBudgetRequest } from '../api/types'

export interface TemplateRow {
  name: string
  percentage: number
}

export interface BudgetTemplate {
  id: string
  name: string
  description: string
  icon: string
  rows: TemplateRow[]
}

const rows = (list: [string, number][]): TemplateRow[] => list.map(([name, percentage]) => ({ name, percentage }))

export const BUDGET_TEMPLATES: BudgetTemplate[] = [
  {
    id: '50-30-20',
    name: '50/30/20 Rule',
    description: 'Popular rule: 50% needs, 30% wants, 20% savings',
    icon: '⚖️',
    rows: rows([['Housing', 25], ['Transportation', 10], ['Utilities', 5], ['Groceries', 10], ['Entertainment', 10], ['Dining Out', 10], ['Shopping', 10], ['Savings', 20]]),
  },
  {
    id: 'zero-based',
    name: 'Zero-Based Budget',
    description: 'Every dollar has a job - detailed category tracking',
    icon: '🎯',
    rows: rows([
      ['Housing', 25], ['Utilities', 5], ['Groceries', 10], ['Transportation', 10], ['Insurance', 5], ['Healthcare', 5], ['Dining Out', 5],
      ['Entertainment', 5], ['Personal Care', 3], ['Clothing', 3], ['Education', 4], ['Savings', 15], ['Debt Payments', 5],
    ]),
  },
  {
    id: 'minimalist',
    name: 'Minimalist Budget',
    description: 'Simple categories for straightforward tracking',
    icon: '✨',
    rows: rows([['Fixed Expenses', 50], ['Variable Expenses', 30], ['Savings', 20]]),
  },
  {
    id: 'family',
    name: 'Family Budget',
    description: 'Comprehensive budget for households with children',
    icon: '👨‍👩‍👧',
    rows: rows([
      ['Housing', 28], ['Groceries', 12], ['Transportation', 10], ['Utilities', 5], ['Childcare', 10], ['Healthcare', 5], ['Education', 5],
      ['Entertainment', 5], ['Savings', 15], ['Emergency Fund', 5],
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
export function templateBudgets(template: BudgetTemplate, income: number, expense: readonly Category[], startDate: string): CreateBudgetRequest[] {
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

// "groceries · monthly · 2026-12-01 to 2026-12-31" with every word's first
// letter upper-cased.
export function titleWords(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase())
}
