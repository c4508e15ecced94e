import { describe, expect, it } from 'vitest'
import { formatMoney, MoneyTotal, moneyToNumber, parseMoney, percentOf, sumMoney, toCents } from './money'

describe('money', () => {
  it('adds exactly', () => {
    expect(sumMoney(['0.1', '0.2']).toString()).toBe('0.3')
    expect(sumMoney(['0.1', '0.2']).equals(0.3)).toBe(true)
    expect(sumMoney([]).toString()).toBe('0')
  })

  it.each([
    ['', '0'],
    [null, '0'],
    [undefined, '0'],
    ['abc', '0'],
    ['12.50', '12.5'],
    [' 7 ', '7'],
    [3.25, '3.25'],
    ['Infinity', '0'],
  ])('parseMoney(%j) is %s', (input, expected) => {
    expect(parseMoney(input as any).toString()).toBe(expected)
  })

  it('divides to 20 significant digits, half up', () => {
    expect(percentOf(1, 3).toString()).toBe('33.333333333333333333')
    expect(percentOf(2, 3).toString()).toBe('66.666666666666666667')
    expect(percentOf(5, 0).toString()).toBe('0')
    expect(percentOf('5', '')).toEqual(parseMoney(0))
  })

  it('rounds cents half away from zero and shows en-US dollars', () => {
    expect(toCents(parseMoney('2.005'))).toBe('2.01')
    expect(toCents(parseMoney('-2.005'))).toBe('-2.01')
    expect(moneyToNumber(parseMoney('1234.5'))).toBe(1234.5)
    expect(formatMoney('-1234.5')).toBe('-$1,234.50')
    expect(formatMoney('abc')).toBe('$0.00')
    expect(formatMoney('100', 'EUR')).toBe('€100.00')
    expect(formatMoney('100', 'XXQ')).toBe('$100.00')
  })
})

describe('MoneyTotal', () => {
  const big = '9999999999999.99'
  it.each([
    ['cents', ['0.1', '0.2', '-0.05', '12', '-0']],
    ['more decimals and unreadable values', ['1.005', '0.0001', 'abc', '', null, 2.5, '7.']],
    ['signs and leading zeros', ['-12.3', '0012.30', '+4', ' 5 ']],
    [
      'beyond the cents a float holds exactly',
      Array.from({ length: 1000 }, (_, i) => (i % 2 ? big : `-${big}`)).concat([big, big, big]),
    ],
    ['more than 13 integer digits', ['12345678901234.5', '0.5']],
  ])('gives what sumMoney gives: %s', (_, values) => {
    const t = new MoneyTotal()
    for (const v of values) t.add(v as string)
    expect(t.value().toString()).toBe(sumMoney(values as string[]).toString())
    expect(t.toNumber()).toBe(moneyToNumber(sumMoney(values as string[])))
  })

  it('adds totals to totals, the Decimal part included', () => {
    const a = new MoneyTotal()
    const b = new MoneyTotal()
    for (let i = 0; i < 1000; i++) a.add('9999999999999.99')
    b.add('0.001')
    b.add('0.1')
    a.addTotal(b)
    expect(a.value().toString()).toBe('9999999999999990.101')
  })
})
