import { describe, expect, it } from 'vitest'
import {
  amountCheck,
  BLANK_TEXTS,
  DATE_FORM_TEXT,
  DATE_RANGE_TEXT,
  dateCheck,
  NEGATIVE_AMOUNT_TEXT,
  POSITIVE_AMOUNT_TEXT,
  REQUIRED_AMOUNT_TEXT,
  REQUIRED_DATE_TEXT,
  textCheck,
  type AmountRule,
} from './formChecks'
import { AMOUNT_CENTS_TEXT, AMOUNT_FORM_TEXT, AMOUNT_RANGE_TEXT } from './ledger'

const required: AmountRule = { required: true, least: 'zero' }
const transfer: AmountRule = { required: true, least: 'positive' }
const balance: AmountRule = { required: true }

describe('a money field', () => {
  it.each([
    ['', required, REQUIRED_AMOUNT_TEXT],
    ['   ', transfer, REQUIRED_AMOUNT_TEXT],
    [undefined, balance, REQUIRED_AMOUNT_TEXT],
    ['', {}, null],
    ['12.50', required, null],
    ['0', required, null],
    ['0', transfer, POSITIVE_AMOUNT_TEXT],
    ['0.00', transfer, POSITIVE_AMOUNT_TEXT],
    ['-5', transfer, POSITIVE_AMOUNT_TEXT],
    ['-0.01', required, NEGATIVE_AMOUNT_TEXT],
    ['-250.00', balance, null],
    ['-7.5', {}, null],
    ['1.005', required, AMOUNT_CENTS_TEXT],
    ['1.0050', transfer, AMOUNT_CENTS_TEXT],
    ['1.1234567890123456789', balance, AMOUNT_RANGE_TEXT],
    ['0.1000000000000000001', balance, AMOUNT_RANGE_TEXT],
    ['0.123', {}, AMOUNT_CENTS_TEXT],
    ['1.50000', required, null],
    [NaN, required, AMOUNT_FORM_TEXT],
    ['12,50', required, AMOUNT_FORM_TEXT],
    ['123456789.123456789', required, AMOUNT_RANGE_TEXT],
    ['9999999999999.99', required, null],
  ] as const)('%j (%j): %s', (value, rule, refusal) => {
    expect(amountCheck(value, rule)).toBe(refusal)
  })

  it('an edit that leaves a stored amount of four decimals alone may save; typing one is refused', () => {
    expect(amountCheck('15.9866', { ...required, stored: '15.9866' })).toBeNull()
    expect(amountCheck('15.9867', { ...required, stored: '15.9866' })).toBe(AMOUNT_CENTS_TEXT)
  })
})

describe('a date field', () => {
  it.each([
    ['', true, REQUIRED_DATE_TEXT],
    ['', false, null],
    [undefined, false, null],
    ['2026-12-17', true, null],
    ['1900-01-01', true, null],
    ['2199-12-31', true, null],
    ['1899-12-31', true, DATE_RANGE_TEXT],
    ['2200-01-01', false, DATE_RANGE_TEXT],
    ['0001-01-01', true, DATE_RANGE_TEXT],
    ['9999-12-31', true, DATE_RANGE_TEXT],
    ['2026-02-30', true, DATE_FORM_TEXT],
    ['2026-13-01', true, DATE_FORM_TEXT],
    ['2024-02-29', true, null],
    ['2025-02-29', true, DATE_FORM_TEXT],
    ['17/12/2026', true, DATE_FORM_TEXT],
    ['?', false, DATE_FORM_TEXT],
  ] as const)('%j (required %s): %s', (value, isRequired, refusal) => {
    expect(dateCheck(value, { required: isRequired })).toBe(refusal)
  })

  it('names the years it takes', () => {
    expect(DATE_RANGE_TEXT).toBe('Choose a date from 1900 to 2199.')
  })
})

describe('a required text', () => {
  it.each([
    ['', 'name', BLANK_TEXTS.name],
    ['   ', 'name', BLANK_TEXTS.name],
    ['\t\n', 'description', BLANK_TEXTS.description],
    ['   ', 'description', BLANK_TEXTS.description],
    [' Rent ', 'description', null],
    ['x', 'name', null],
  ] as const)('%j as a %s: %s', (value, what, refusal) => {
    expect(textCheck(value, what)).toBe(refusal)
  })
})
