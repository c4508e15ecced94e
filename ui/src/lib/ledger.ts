// How one transaction row takes part in what the screens show: whether it
// counts in a total, and which way it moves its own account.
import type { Transaction } from '../api/types'
import { Decimal } from './money'

// A split transaction is counted through its parts, as the core's balances,
// budgets and reports count it: adding the parent as well would count the
// money twice.
export function countsInTotals(t: Pick<Transaction, 'is_split'>): boolean {
  return !t.is_split
}

export type Movement = 'in' | 'out' | 'none'

// Which way a half of a transfer moves its own account, as the core's
// balance reads it from the half's description (or an event's title): the
// half that came from another account comes in, the one sent to another goes
// out. A text that names neither moves nothing.
export function transferDirection(description: string): Movement {
  if (description.startsWith('Transfer from')) return 'in'
  if (description.startsWith('Transfer to')) return 'out'
  return 'none'
}

// Income comes in and an expense goes out; each half of a transfer moves
// its own account the way its description says.
export function movementOf(t: Pick<Transaction, 'transaction_type' | 'description'>): Movement {
  if (t.transaction_type === 'income') return 'in'
  if (t.transaction_type === 'expense') return 'out'
  return transferDirection(t.description)
}

export const movementSign = (m: Movement): string => (m === 'in' ? '+' : m === 'out' ? '-' : '')

export const movementTone = (m: Movement): string =>
  m === 'in'
    ? 'text-green-600 dark:text-green-400'
    : m === 'out'
      ? 'text-red-600 dark:text-red-400'
      : 'text-gray-600 dark:text-gray-300'

// The most digits an amount may have: the screens show money through
// floating numbers, which hold fifteen significant digits exactly.
export const MAX_AMOUNT_DIGITS = 15
export const AMOUNT_RANGE_TEXT = `This amount is outside the range of money amounts that can be kept and shown exactly: use at most ${MAX_AMOUNT_DIGITS} digits.`
// Money is kept in whole cents: a third decimal would be rounded away on
// the way to the screen, the balance or the goal.
export const AMOUNT_CENTS_TEXT = 'Use at most two decimal places (whole cents), such as 12.50.'
export const AMOUNT_FORM_TEXT = 'Enter the amount as a number, such as 12.50.'

// The refusal of a typed amount that would be rounded on its way to the core
// or on screen, or that is no number at all; null when it is kept as typed.
// NaN stands for a number field holding text it cannot read. Empty fields
// are left to the form's required check. An amount equal to the record's
// stored one (an edit that left it alone) is not held to whole cents: it
// was not typed here, and refusing it would make the record unsaveable.
export function amountRefusal(
  value: string | number | null | undefined,
  stored?: string | number | null,
): string | null {
  if (value === null || value === undefined || value === '') return null
  if (typeof value === 'number' && Number.isNaN(value)) return AMOUNT_FORM_TEXT
  const text = typeof value === 'number' ? numberText(value) : value.trim()
  if (text === null) return AMOUNT_RANGE_TEXT
  const m = /^[-+]?(\d*)(?:\.(\d*))?$/.exec(text)
  if (!m || (m[1] === '' && (m[2] ?? '') === '')) return AMOUNT_FORM_TEXT
  // Zeros before the whole part and after the fraction change nothing.
  const whole = m[1].replace(/^0+/, '')
  const fraction = (m[2] ?? '').replace(/0+$/, '')
  if (whole.length + fraction.length > MAX_AMOUNT_DIGITS) return AMOUNT_RANGE_TEXT
  if (fraction.length > 2 && !sameAmount(text, stored)) return AMOUNT_CENTS_TEXT
  return null
}

function sameAmount(text: string, stored: string | number | null | undefined): boolean {
  if (stored === null || stored === undefined || stored === '') return false
  try {
    return new Decimal(text).equals(new Decimal(typeof stored === 'string' ? stored.trim() : stored))
  } catch {
    return false
  }
}

// A number as plain digits; null when it is not finite or only an exponent
// form can write it (1e21 and up, or below 1e-6), both beyond the range.
function numberText(n: number): string | null {
  if (!Number.isFinite(n)) return null
  const s = String(n)
  return /e/i.test(s) ? null : s
}

// The refusal of a name that holds nothing but spaces.
export const BLANK_NAME_TEXT = 'Enter a name: a name of only spaces cannot be saved.'
export const nameRefusal = (name: string): string | null => (name.trim() === '' ? BLANK_NAME_TEXT : null)
