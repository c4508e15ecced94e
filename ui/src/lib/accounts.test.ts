import { describe, expect, it } from 'vitest'
import type { AccountType } from '../api/types'
import { adjustedStartingBalance, liabilities, netWorth, typeLabel } from './accounts'

describe('net worth', () => {
  it('adds every balance with its own sign, so card spending lowers it', () => {
    const accounts: { balance: string; account_type: AccountType }[] = [
      { balance: '500.00', account_type: 'checking' },
      { balance: '-200.00', account_type: 'credit_card' },
      { balance: '', account_type: 'savings' },
      { balance: '-1000', account_type: 'loan' },
      { balance: '100', account_type: 'checking' },
    ]
    expect(netWorth(accounts).toString()).toBe('-600')
    expect(liabilities(accounts).toString()).toBe('-1200')
  })
})

describe('adjustedStartingBalance', () => {
  it.each([
    [{ starting_balance: '1000.00', balance: '900.00' }, '900', undefined],
    [{ starting_balance: '1000.00', balance: '900.00' }, '950.10', '1050.10'],
    [{ starting_balance: '0', balance: '-30.5' }, 0, '30.50'],
    [{ starting_balance: '0.1', balance: '0.3' }, '0.1', '-0.10'],
    [{ starting_balance: '1.005', balance: '0' }, '2', '3.005'],
  ])('%j entered %j sends %j', (account, entered, expected) => {
    expect(adjustedStartingBalance(account, entered)).toBe(expected)
  })
})

describe('typeLabel', () => {
  it('writes the type in words', () => {
    expect(typeLabel('credit_card')).toBe('Credit Card')
    expect(typeLabel('checking')).toBe('Checking')
  })
})
