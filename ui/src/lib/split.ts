// The split dialog's arithmetic, in exact cents.
import { amountRefusal } from './ledger'
import { Decimal, parseMoney, toCents } from './money'

export interface SplitPartForm {
  amount: string
  category_id: string | null
  description: string
}

// The dialog opens on two parts that add up: the first is half the amount
// rounded half up to cents, the second what is left, so an odd cent
// (132.57 into 66.29 and 66.28) never opens it unbalanced.
export function openingParts(amount: string, categoryId: string | null | undefined): SplitPartForm[] {
  const total = parseMoney(amount)
  const first = toCents(total.div(2))
  return [
    { amount: first, category_id: categoryId ?? null, description: '' },
    { amount: toCents(total.minus(first)), category_id: null, description: '' },
  ]
}

// Each part gets the n-th share rounded to cents; the first also takes what
// the rounding left over, so the parts add up exactly.
export function distributeEvenly(amount: string, n: number): string[] {
  const total = parseMoney(amount)
  const share = total.div(n).toDecimalPlaces(2, Decimal.ROUND_HALF_UP)
  const first = total.minus(share.times(n)).plus(share)
  return [toCents(first), ...Array.from({ length: n - 1 }, () => toCents(share))]
}

export interface SplitState {
  allocated: Decimal
  remaining: Decimal
  balanced: boolean
}

export function splitState(amount: string, parts: readonly { amount: string | number }[]): SplitState {
  let allocated = new Decimal(0)
  for (const p of parts) allocated = allocated.plus(parseMoney(p.amount))
  const remaining = parseMoney(amount).minus(allocated)
  return { allocated, remaining, balanced: remaining.abs().lessThan(0.01) }
}

// A part is held to the rules of every other amount: a third decimal would
// balance on screen and then be rounded in the stored part.
export function canSaveSplit(amount: string, parts: readonly { amount: string | number }[]): boolean {
  return (
    splitState(amount, parts).balanced &&
    parts.every((p) => amountRefusal(p.amount) === null && parseMoney(p.amount).greaterThan(0))
  )
}

export function addRemaining(partAmount: string | number, remaining: Decimal): string {
  return toCents(parseMoney(partAmount).plus(remaining))
}
