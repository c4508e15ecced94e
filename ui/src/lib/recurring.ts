// Scheduled transactions: labels, the cancel estimate, confidence levels and
// the edit form's request.
import type { Frequency, MoneyInput, RecurringTransaction, TransactionType, UpdateRecurringRequest } from '../api/types'

export const FREQUENCIES = [
  { value: 'daily', label: 'Daily' },
  { value: 'weekly', label: 'Weekly' },
  { value: 'biweekly', label: 'Every 2 weeks' },
  { value: 'monthly', label: 'Monthly' },
  { value: 'quarterly', label: 'Quarterly' },
  { value: 'yearly', label: 'Yearly' },
] as const

// The forms hold the select's text; only these values reach the core.
export const isFrequency = (value: string): value is Frequency => FREQUENCIES.some((f) => f.value === value)

export function frequencyLabel(value: string): string {
  return FREQUENCIES.find((f) => f.value === value)?.label ?? value
}

const PER_YEAR: Record<string, number> = { daily: 365, weekly: 52, biweekly: 26, monthly: 12, quarterly: 4, yearly: 1 }

const num = (v: unknown) => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

export function yearlyEstimate(item: { amount: MoneyInput; frequency: string }): number {
  return Math.abs(num(item.amount)) * (PER_YEAR[item.frequency] ?? 12)
}

export function confidenceLevel(confidence: number): {
  label: 'High' | 'Medium' | 'Low'
  tone: 'green' | 'yellow' | 'orange'
} {
  if (confidence >= 0.8) return { label: 'High', tone: 'green' }
  if (confidence >= 0.6) return { label: 'Medium', tone: 'yellow' }
  return { label: 'Low', tone: 'orange' }
}

// The day number of a "YYYY-MM-DD" text.
export const dayOfMonth = (date: string): number => Number(date.split('-')[2])

export interface AddForm {
  account_id: string
  transaction_type: TransactionType
  amount: string | number
  description: string
  frequency: string
  start_date: string
}

// Null when the form is not ready (an amount of 0 counts as empty).
export function addRequest(form: AddForm) {
  if (!form.account_id || !form.amount || !num(form.amount) || !form.description) return null
  if (!isFrequency(form.frequency)) return null
  const frequency = form.frequency
  return { ...form, frequency, ...(frequency === 'monthly' ? { day_of_month: dayOfMonth(form.start_date) } : {}) }
}

export interface EditForm {
  description: string
  amount: string | number
  transaction_type: TransactionType
  account_id: string
  category_id: string
  payee: string
  frequency: string
  next_occurrence: string
  end_date: string
}

export function editForm(r: RecurringTransaction): EditForm {
  return {
    description: r.description,
    amount: r.amount,
    transaction_type: r.transaction_type,
    account_id: r.account_id,
    category_id: r.category_id ?? '',
    payee: r.payee ?? '',
    frequency: r.frequency,
    next_occurrence: r.next_occurrence,
    end_date: r.end_date ?? '',
  }
}

export function canSave(form: EditForm): boolean {
  return form.description.trim() !== '' && num(form.amount) > 0 && form.account_id !== '' && form.next_occurrence !== ''
}

// The stored day of the month moves only when the due date or the
// frequency changed: left out it keeps the stored day, null clears it.
export function updateRequest(id: string, form: EditForm, loaded: RecurringTransaction): UpdateRecurringRequest {
  const request: UpdateRecurringRequest = {
    id,
    description: form.description.trim(),
    amount: num(form.amount).toFixed(2),
    transaction_type: form.transaction_type,
    account_id: form.account_id,
    category_id: form.category_id || null,
    payee: form.payee.trim() || null,
    frequency: isFrequency(form.frequency) ? form.frequency : loaded.frequency,
    next_occurrence: form.next_occurrence,
    end_date: form.end_date || null,
  }
  if (form.next_occurrence !== loaded.next_occurrence || form.frequency !== loaded.frequency) {
    request.day_of_month = form.frequency === 'monthly' ? dayOfMonth(form.next_occurrence) : null
  }
  return request
}
