// The checks a form makes of its own fields before anything is sent, each
// answered with a sentence shown beside the field. The forms turn the
// browser's own checks off: the window never draws the browser's bubble, so
// a refusal it made would only move the focus.
import { amountRefusal, BLANK_NAME_TEXT } from './ledger'

export const REQUIRED_AMOUNT_TEXT = 'Enter an amount.'
export const NEGATIVE_AMOUNT_TEXT = 'Enter an amount of 0 or more.'
export const POSITIVE_AMOUNT_TEXT = 'Enter an amount greater than 0.'

export interface AmountRule {
  required?: boolean
  // "zero": 0 and up; "positive": above 0; none: any sign (a balance owed).
  least?: 'zero' | 'positive'
  // The record's stored amount, in an edit (see amountRefusal).
  stored?: string | number | null
}

// The refusal of a money field's value: the typed text as the field holds
// it, NaN for text the number field cannot read, or a number set by the
// screen; null when it may be sent.
export function amountCheck(value: string | number | null | undefined, rule: AmountRule = {}): string | null {
  if (value === null || value === undefined || (typeof value === 'string' && value.trim() === ''))
    return rule.required ? REQUIRED_AMOUNT_TEXT : null
  const refusal = amountRefusal(value, rule.stored)
  if (refusal) return refusal
  const n = Number(value)
  if (rule.least === 'zero' && n < 0) return NEGATIVE_AMOUNT_TEXT
  if (rule.least === 'positive' && !(n > 0)) return POSITIVE_AMOUNT_TEXT
  return null
}

// The years a budget can mean: a date outside them is a slip of the keys
// (0001, 9999), and would head or end every list for ever.
export const FIRST_YEAR = 1900
export const LAST_YEAR = 2199
export const EARLIEST_DATE = `${FIRST_YEAR}-01-01`
export const LATEST_DATE = `${LAST_YEAR}-12-31`
export const REQUIRED_DATE_TEXT = 'Choose a date.'
export const DATE_FORM_TEXT = 'Enter a date of the calendar, such as 2026-12-31.'
export const DATE_RANGE_TEXT = `Choose a date from ${FIRST_YEAR} to ${LAST_YEAR}.`

// The refusal of a date field's value ("YYYY-MM-DD", or empty when nothing
// or nothing readable was typed).
export function dateCheck(value: string | null | undefined, rule: { required?: boolean } = {}): string | null {
  if (value === null || value === undefined || value === '') return rule.required ? REQUIRED_DATE_TEXT : null
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value)
  if (!m) return DATE_FORM_TEXT
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])]
  const d = new Date(Date.UTC(2000, month - 1, day))
  d.setUTCFullYear(year)
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return DATE_FORM_TEXT
  return year < FIRST_YEAR || year > LAST_YEAR ? DATE_RANGE_TEXT : null
}

export const BLANK_TEXTS = {
  name: BLANK_NAME_TEXT,
  description: 'Enter a description: a description of only spaces cannot be saved.',
} as const

// The refusal of a required text that is empty or holds nothing but spaces.
export function textCheck(value: string | null | undefined, what: keyof typeof BLANK_TEXTS): string | null {
  return (value ?? '').trim() === '' ? BLANK_TEXTS[what] : null
}

export const CHOICE_TEXTS = { category: 'Choose a category.', account: 'Choose an account.' } as const

export function choiceCheck(value: string | null | undefined, what: keyof typeof CHOICE_TEXTS): string | null {
  return value ? null : CHOICE_TEXTS[what]
}

type Checks = Record<string, (value: unknown) => string | null>

// A budget's fields; the category is chosen only when it is made. An edit
// passes the stored budget.
export function budgetChecks(stored?: () => { amount: string } | undefined): Checks {
  return {
    ...(stored ? {} : { category_id: (v: unknown) => choiceCheck(v as string, 'category') }),
    name: (v) => textCheck(v as string, 'name'),
    amount: (v) => amountCheck(v as string, { required: true, least: 'zero', stored: stored?.()?.amount }),
    start_date: (v) => dateCheck(v as string, { required: true }),
  }
}

// A goal's fields: the target is required, the date is not. An edit passes
// the stored goal.
export function goalChecks(stored?: () => { target_amount: string; current_amount: string } | undefined): Checks {
  return {
    name: (v) => textCheck(v as string, 'name'),
    target_amount: (v) =>
      amountCheck(v as string, { required: true, least: 'zero', stored: stored?.()?.target_amount }),
    current_amount: (v) => amountCheck(v as string, { least: 'zero', stored: stored?.()?.current_amount }),
    target_date: (v) => dateCheck(v as string),
  }
}
