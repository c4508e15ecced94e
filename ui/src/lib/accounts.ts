// Sums and edits of accounts.
import type { Account } from '../api/types'
import { Decimal, parseMoney } from './money'

// Every balance counts with its own sign: a card or loan that is owed has a
// negative balance already (each purchase lowers it), so subtracting it
// again would make spending on a card raise the net worth.
export function netWorth(accounts: readonly Pick<Account, 'balance'>[]): Decimal {
  let total = new Decimal(0)
  for (const a of accounts) total = total.plus(parseMoney(a.balance))
  return total
}

export const isLiabilityType = (type: string) => type === 'credit_card' || type === 'loan'

export function liabilities(accounts: readonly Pick<Account, 'balance' | 'account_type'>[]): Decimal {
  let total = new Decimal(0)
  for (const a of accounts) {
    const b = parseMoney(a.balance)
    if (isLiabilityType(a.account_type) && b.isNegative()) total = total.plus(b)
  }
  return total
}

// The core derives the balance and keeps only the starting balance, so a
// corrected current balance moves the starting balance by the difference.
// Nothing is sent when the entered balance equals the current one.
export function adjustedStartingBalance(
  account: Pick<Account, 'starting_balance' | 'balance'>,
  entered: string | number,
): string | undefined {
  const current = parseMoney(account.balance)
  const wanted = parseMoney(entered)
  if (wanted.equals(current)) return undefined
  // Written with at least two decimals, as the screens write amounts they
  // compute themselves.
  const moved = parseMoney(account.starting_balance).plus(wanted.minus(current))
  return moved.toFixed(Math.max(2, moved.decimalPlaces()))
}

export const ACCOUNT_TYPES = [
  { value: 'checking', label: 'Checking' },
  { value: 'savings', label: 'Savings' },
  { value: 'credit_card', label: 'Credit Card' },
  { value: 'cash', label: 'Cash' },
  { value: 'investment', label: 'Investment' },
  { value: 'loan', label: 'Loan' },
  { value: 'other', label: 'Other' },
] as const

export const CURRENCIES = ['USD', 'EUR', 'GBP', 'JPY', 'CAD', 'AUD', 'CHF', 'CNY', 'INR', 'MXN', 'BRL', 'KRW'] as const

export function typeLabel(type: string): string {
  return type.replace('_', ' ').replace(/\b\w/g, (c) => c.toUpperCase())
}
