import { describe, expect, it } from 'vitest'
import type { AccountType, MonthlyTrend } from '../api/types'
import { netWorth } from './accounts'
import { moneyToNumber, parseMoney } from './money'
import {
  cashFlowSpan,
  flowOfMonths,
  lastYearRange,
  legendText,
  netWorthChanges,
  netWorthFigures,
  recordSnapshot,
  reportCsv,
  reportRange,
  sameOr,
  savingsAnalytics,
  type ReportData,
  type Snapshot,
} from './reports'
import { reportTitleLine } from './reportPdf'

const may15 = new Date(2026, 4, 15, 10, 0)

describe('report ranges', () => {
  it.each([
    ['month', { start: '2026-05-01', end: '2026-05-31' }, { start: '2025-05-01', end: '2025-05-31' }],
    ['quarter', { start: '2026-03-01', end: '2026-05-31' }, { start: '2025-03-01', end: '2025-05-31' }],
    ['year', { start: '2025-06-01', end: '2026-05-31' }, { start: '2024-06-01', end: '2025-05-31' }],
    ['all', { start: '1900-01-01', end: '2026-05-31' }, { start: '1900-01-01', end: '2025-05-31' }],
  ] as const)('%s opened on 15 May', (range, current, lastYear) => {
    expect(reportRange(range, may15)).toEqual(current)
    expect(lastYearRange(range, may15)).toEqual(lastYear)
  })

  it('crosses the year and ends in a leap February', () => {
    expect(reportRange('quarter', new Date(2024, 1, 29))).toEqual({ start: '2023-12-01', end: '2024-02-29' })
    expect(lastYearRange('month', new Date(2024, 1, 29))).toEqual({ start: '2023-02-01', end: '2023-02-28' })
  })
})

describe('cash-flow span', () => {
  it('keeps "all" within the core\'s 100 years and leaves other ranges alone', () => {
    expect(cashFlowSpan({ start: '1900-01-01', end: '2026-05-31' })).toEqual({ start: '1926-06-01', end: '2026-05-31' })
    expect(cashFlowSpan({ start: '2025-06-01', end: '2026-05-31' })).toEqual({ start: '2025-06-01', end: '2026-05-31' })
  })
})

describe('cash flow from the trends of every month', () => {
  const trend = (month: string, year: number, income: string, expenses: string): MonthlyTrend => ({
    month,
    year,
    income,
    expenses,
    net: '0',
  })
  const every = [
    trend('May', 1926, '1000', '1'), // the month before the core's 100 years
    trend('Jun', 1926, '0.1', '0'),
    trend('Dec', 2024, '0.2', '10.005'),
    trend('Jan', 2025, '100', '30.50'),
    trend('May', 2025, '7', '3'),
    trend('Jun', 2025, '5', '5'),
    trend('May', 2026, '1', '2'),
    trend('Jun', 2026, '900', '900'), // after the end
  ]
  it.each([
    [
      'all time: the months of the 100 years up to the end',
      { start: '1926-06-01', end: '2026-05-31' },
      ['113.3', '50.505', '62.795'],
    ],
    ['all time a year ago', { start: '1925-06-01', end: '2025-05-31' }, ['1107.3', '44.505', '1062.795']],
    ['a span with no months', { start: '2027-01-01', end: '2027-12-31' }, ['0', '0', '0']],
  ])('%s', (_, span, [income, expenses, net]) => {
    expect(flowOfMonths(every, span)).toEqual({ total_income: income, total_expenses: expenses, net_cash_flow: net })
  })
})

describe('net worth', () => {
  type Row = { account_type: AccountType; balance: string }
  const cases: [string, Row[], { assets: number; liabilities: number; netWorth: number }][] = [
    [
      'an owed card is negative already',
      [
        { account_type: 'checking', balance: '1000.10' },
        { account_type: 'credit_card', balance: '-200.05' },
        { account_type: 'loan', balance: '-50' },
        { account_type: 'savings', balance: '' },
      ],
      { assets: 1000.1, liabilities: -250.05, netWorth: 750.05 },
    ],
    [
      'an "other" account counts among the assets',
      [
        { account_type: 'checking', balance: '1000' },
        { account_type: 'credit_card', balance: '-200' },
        { account_type: 'other', balance: '50' },
      ],
      { assets: 1050, liabilities: -200, netWorth: 850 },
    ],
    [
      'an overpaid card is owed nothing: its credit is an asset',
      [
        { account_type: 'cash', balance: '10' },
        { account_type: 'credit_card', balance: '30' },
        { account_type: 'other', balance: '-5' },
      ],
      { assets: 35, liabilities: 0, netWorth: 35 },
    ],
  ]
  it.each(cases)('%s; the three add up and match the Accounts screen', (_, accounts, expected) => {
    const figures = netWorthFigures(accounts)
    expect(figures).toEqual(expected)
    expect(figures.netWorth).toBe(moneyToNumber(netWorth(accounts)))
    expect(figures.netWorth).toBe(moneyToNumber(parseMoney(figures.assets).plus(figures.liabilities)))
  })
})

describe('net-worth history', () => {
  const snap = (date: string, netWorth: number): Snapshot => ({ date, assets: netWorth, liabilities: 0, netWorth })
  const figures = { assets: 5, liabilities: 0, netWorth: 5 }

  it('keeps one snapshot a day, the later figures, sorted by date', () => {
    const once = recordSnapshot([snap('2026-05-16', 1), snap('2026-05-01', 0)], { ...figures, netWorth: 1 }, may15)
    const twice = recordSnapshot(once, figures, may15)
    expect(twice.map((s) => [s.date, s.netWorth])).toEqual([
      ['2026-05-01', 0],
      ['2026-05-15', 5],
      ['2026-05-16', 1],
    ])
  })

  it('the 366th day drops the oldest', () => {
    const days: Snapshot[] = []
    for (let i = 365; i >= 1; i--) {
      const d = new Date(2026, 4, 15 - i)
      days.push(
        snap(
          `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`,
          i,
        ),
      )
    }
    const next = recordSnapshot(days, figures, may15)
    expect(next).toHaveLength(365)
    expect(next[0].date).toBe(days[1].date)
    expect(next.at(-1)!.date).toBe('2026-05-15')
  })

  it('measures 7 and 30 days against the newest snapshot old enough', () => {
    const h = [snap('2026-04-05', 100), snap('2026-05-05', 300), snap('2026-05-10', 350), snap('2026-05-15', 400)]
    // 40, 10, 5 and 0 days ago
    expect(netWorthChanges(h)).toEqual({ d7: 100, d30: 300 })
    expect(netWorthChanges([snap('2026-05-10', 1), snap('2026-05-15', 2)])).toEqual({ d7: null, d30: null })
    expect(netWorthChanges([snap('2026-05-15', 2)])).toEqual({ d7: null, d30: null })
  })
})

describe('CSV export', () => {
  const data: ReportData = {
    range: 'quarter',
    span: { start: '2026-03-01', end: '2026-05-31' },
    figures: { assets: 1234.5, liabilities: -200, netWorth: 1034.5 },
    cashFlow: { total_income: '3000', total_expenses: '1234.567', net_cash_flow: '1765.433' },
    spending: [
      {
        category_id: 'a',
        category_name: 'Food, "fine" dining',
        category_color: '#f00',
        total: '1000',
        percentage: 81.0,
      },
      {
        category_id: 'b',
        category_name: '=HYPERLINK("x")',
        category_color: '#0f0',
        total: '234.567',
        percentage: 18.99,
      },
    ],
    trends: [{ month: 'May', year: 2026, income: '3000', expenses: '1234.567', net: '-0.5' }],
  }

  it('writes the sections in order with plain two-decimal amounts and no final line feed', () => {
    expect(reportCsv(data, new Date(2026, 4, 15, 9, 5))).toBe(
      [
        'vornKettle Financial Report - Quarter',
        'Period: 2026-03-01 to 2026-05-31',
        'Generated: 2026-05-15 09:05',
        '',
        'NET WORTH SUMMARY',
        'Type,Amount',
        'Assets,1234.50',
        'Liabilities,-200.00',
        'Net Worth,1034.50',
        '',
        'CASH FLOW SUMMARY',
        'Metric,Amount',
        'Total Income,3000.00',
        'Total Expenses,1234.57',
        'Net Cash Flow,1765.43',
        '',
        'SPENDING BY CATEGORY',
        'Category,Amount,Percentage',
        '"Food, ""fine"" dining",1000.00,81.0%',
        `"'=HYPERLINK(""x"")",234.57,19.0%`,
        '',
        'MONTHLY TRENDS',
        'Month,Year,Income,Expenses,Net',
        'May,2026,3000.00,1234.57,-0.50',
      ].join('\n'),
    )
  })

  it('an empty budget keeps the title lines and the net-worth section only', () => {
    const text = reportCsv(
      { ...data, range: 'all', cashFlow: null, spending: [], trends: [] },
      new Date(2026, 4, 15, 9, 5),
    )
    expect(text.split('\n')).toEqual([
      'vornKettle Financial Report - All',
      'Period: 2026-03-01 to 2026-05-31',
      'Generated: 2026-05-15 09:05',
      '',
      'NET WORTH SUMMARY',
      'Type,Amount',
      'Assets,1234.50',
      'Liabilities,-200.00',
      'Net Worth,1034.50',
      '',
    ])
    expect(reportTitleLine({ ...data, range: 'all' })).toBe('All Time Report: 2026-03-01 to 2026-05-31')
    expect(reportTitleLine({ ...data, range: 'month' })).toBe('Monthly Report: 2026-03-01 to 2026-05-31')
  })
})

describe('savings-rate analytics', () => {
  const t = (month: string, income: string, net: string) => ({ month, year: 2026, income, expenses: '0', net })
  it('leaves months without income out and breaks ties by order', () => {
    const a = savingsAnalytics([
      t('Jan', '100', '20'),
      t('Feb', '0', '-50'),
      t('Mar', '200', '40'),
      t('Apr', '100', '-10'),
    ])!
    expect(a).toMatchObject({ current: -10, totalSaved: 50, positiveMonths: 2, months: 3 })
    expect(a.average).toBeCloseTo(10)
    expect(a.best.label).toBe('Jan 2026')
    expect(a.lowest.label).toBe('Apr 2026')
    expect(savingsAnalytics([t('Jan', '0', '5')])).toBeNull()
  })
})

describe('a reloaded list that did not change', () => {
  const trend = (month: string, net: string) => ({ month, year: 2026, income: '10.00', expenses: '4.00', net })
  const shown = [trend('Jan', '6.00'), trend('Feb', '6.00')]

  it('keeps the list shown when every row holds the same values', () => {
    expect(sameOr(shown, [trend('Jan', '6.00'), trend('Feb', '6.00')])).toBe(shown)
    expect(sameOr([], [])).toEqual([])
  })

  it.each([
    ['one value differs', [trend('Jan', '6.00'), trend('Feb', '6.01')]],
    ['a row more', [trend('Jan', '6.00'), trend('Feb', '6.00'), trend('Mar', '6.00')]],
    ['the rows in another order', [trend('Feb', '6.00'), trend('Jan', '6.00')]],
    ['a key missing', [trend('Jan', '6.00'), { month: 'Feb', year: 2026, income: '10.00', expenses: '4.00' }]],
    [
      'a key renamed',
      [trend('Jan', '6.00'), { month: 'Feb', year: 2026, income: '10.00', expenses: '4.00', nett: '6.00' }],
    ],
    ['a number for a text', [trend('Jan', '6.00'), { ...trend('Feb', '6.00'), year: '2026' }]],
  ])('takes the new list when %s', (_, next) => {
    expect(sameOr<object>(shown, next)).toBe(next)
  })

  it('compares nested values and null', () => {
    const row: { category_id: string | null; total: string; tags: string[] } = {
      category_id: null,
      total: '5.00',
      tags: ['a', 'b'],
    }
    const list = [row]
    expect(sameOr(list, [{ category_id: null, total: '5.00', tags: ['a', 'b'] }])).toBe(list)
    const changed = [{ category_id: null, total: '5.00', tags: ['a', 'c'] }]
    expect(sameOr(list, changed)).toBe(changed)
    const nulled = [{ category_id: 'x', total: '5.00', tags: ['a', 'b'] }]
    expect(sameOr(list, nulled)).toBe(nulled)
  })
})

describe('legend text', () => {
  it.each([
    ['Groceries', 'Groceries'],
    ['x'.repeat(40), 'x'.repeat(40)],
    ['x'.repeat(41), `${'x'.repeat(39)}…`],
    ['é'.repeat(300), `${'é'.repeat(39)}…`],
    ['🍕'.repeat(41), `${'🍕'.repeat(39)}…`],
  ])('%s', (name, shown) => {
    expect(legendText(name)).toBe(shown)
  })
})
