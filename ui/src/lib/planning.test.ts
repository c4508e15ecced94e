import { describe, expect, it } from 'vitest'
import type {
  CalendarEvent,
  Category,
  RecurringTransaction,
  SavingsGoal,
  Transaction,
  UpcomingRecurring,
} from '../api/types'
import {
  BUDGET_TEMPLATES,
  barWidth,
  budgetUse,
  matchCategory,
  templateBudgets,
  templateResult,
  usedText,
} from './budgetTemplates'
import {
  billItems,
  dailyTotal,
  gridEvent,
  itemClasses,
  itemTitle,
  monthBillFigures,
  monthGridRange,
  monthListRange,
  nextThirtyDays,
  transactionItems,
  whole,
} from './calendarItems'
import { colourName, PALETTE } from './categoryTree'
import { dueText, monthFigures, netSavingsText, overLimitTitle, topSpending, uncategorizedWarning } from './dashboard'
import {
  daysLeft,
  monthlyNeeded,
  newCurrentAmount,
  orderGoals,
  progressPercent,
  quickAmounts,
  remaining,
} from './goals'
import {
  categoryBadges,
  filterGroups,
  groupPayees,
  nextSort,
  payeeSpending,
  rowWindow,
  sortGroups,
  type SortDir,
  type SortKey,
} from './payees'
import { addRequest, confidenceLevel, editForm, updateRequest, yearlyEstimate } from './recurring'
import { wholeCalendarEvent, wholeCategory, wholeGoal, wholeRecurring, wholeTransaction } from '../testing/records'

const tx = (over: Partial<Transaction>): Transaction =>
  wholeTransaction({
    id: 'x',
    account_id: 'a',
    transaction_type: 'expense',
    amount: '1.00',
    date: '2026-12-01',
    description: 'd',
    status: 'cleared',
    is_split: false,
    row_version: 1,
    ...over,
  })
const cat = (id: string, name: string, over: Partial<Category> = {}): Category =>
  wholeCategory({
    id,
    name,
    category_type: 'expense',
    color: '#111111',
    is_system: false,
    is_active: true,
    row_version: 1,
    ...over,
  })

describe('dashboard figures', () => {
  it.each([
    [
      'income 1000, expenses 1200',
      [
        ['income', '1000.00'],
        ['expense', '1200.00'],
      ],
      '-$200.00',
      '-20.0',
    ],
    ['no income', [['expense', '50']], '-$50.00', '0.0'],
    [
      'a transfer counts nowhere',
      [
        ['income', '100'],
        ['transfer', '90'],
        ['expense', '25'],
      ],
      '+$75.00',
      '75.0',
    ],
    ['nothing at all', [], '+$0.00', '0.0'],
  ] as const)('%s', (_, rows, net, rate) => {
    const f = monthFigures(rows.map(([t, a]) => tx({ transaction_type: t as any, amount: a })))
    expect([netSavingsText(f.net), f.rate]).toEqual([net, rate])
  })

  it('warns of uncategorised transactions above ten only', () => {
    const month = (n: number) => Array.from({ length: n }, () => tx({ category_id: null }))
    expect([uncategorizedWarning(month(10)), uncategorizedWarning(month(11))]).toEqual([null, 11])
    expect([overLimitTitle(1), overLimitTitle(2)]).toEqual(['1 budget over limit', '2 budgets over limit'])
  })

  it('top spending leaves out unknown categories and keeps first-met order on ties', () => {
    const byId = { a: cat('a', 'A'), b: cat('b', 'B'), c: cat('c', 'C') }
    const month = [
      tx({ category_id: 'b', amount: '5' }),
      tx({ category_id: 'a', amount: '5' }),
      tx({ category_id: 'gone', amount: '99' }),
      tx({ category_id: 'c', amount: '7' }),
      tx({ category_id: 'a', amount: '0.1', transaction_type: 'income' }),
    ]
    expect(topSpending(month, byId).map((g) => [g.category.name, g.total.toFixed()])).toEqual([
      ['C', '7'],
      ['B', '5'],
      ['A', '5'],
    ])
  })

  it.each([
    [0, 'Due today'],
    [1, 'Tomorrow'],
    [2, '2 days'],
    [7, '7 days'],
    [8, '2026-12-23'],
  ])('a bill due in %i days reads %s', (days, text) => {
    expect(dueText({ days_until: days, next_date: '2026-12-23' }).text).toBe(text)
  })
})

describe('payee groups', () => {
  const list = [
    tx({ id: '1', payee: 'CORNER SHOP', date: '2026-12-03', amount: '12.50', category_id: 'x' }),
    tx({
      id: '2',
      payee: 'Corner Shop',
      date: '2026-12-01',
      amount: '100.00',
      transaction_type: 'income',
      category_id: 'y',
    }),
    tx({ id: '3', payee: null, description: 'Bakery', date: '2026-11-01', amount: '3' }),
    tx({ id: '4', payee: '', description: '', amount: '50' }),
    tx({ id: '5', payee: 'Salary', transaction_type: 'income', amount: '900' }),
  ]

  it('groups case-insensitively under the first name met, skipping rows without a name', () => {
    const groups = groupPayees(list)
    expect(groups.map((g) => [g.name, g.count, g.total, g.lastDate, g.categories])).toEqual([
      ['CORNER SHOP', 2, 12.5, '2026-12-03', ['x', 'y']],
      ['Bakery', 1, 3, '2026-11-01', []],
      ['Salary', 1, 0, '2026-12-01', []],
    ])
  })

  it('a text met again after another spelling of it joins the same group', () => {
    const groups = groupPayees([
      tx({ payee: 'Corner Shop', date: '2026-12-01' }),
      tx({ payee: 'CORNER SHOP', date: '2026-12-05' }),
      tx({ payee: 'Bakery' }),
      tx({ payee: 'Corner Shop', date: '2026-12-03', category_id: 'z' }),
      tx({ payee: 'CORNER SHOP' }),
    ])
    expect(groups.map((g) => [g.name, g.count, g.lastDate, g.categories])).toEqual([
      ['Corner Shop', 4, '2026-12-05', ['z']],
      ['Bakery', 1, '2026-12-01', []],
    ])
  })

  it('a payee and a description that differ only in case share a group, in whichever order they come', () => {
    const groups = groupPayees([
      tx({ payee: null, description: 'BAKERY', amount: '1' }),
      tx({ payee: 'Corner Shop', amount: '2' }),
      tx({ payee: 'Bakery', amount: '4' }),
      tx({ payee: null, description: 'corner shop', amount: '8' }),
      tx({ payee: 'Corner Shop', amount: '16', category_id: 'c' }),
      tx({ payee: 'Bakery', amount: '32' }),
    ])
    expect(groups.map((g) => [g.name, g.key, g.count, g.total, g.categories])).toEqual([
      ['BAKERY', 'bakery', 3, 37, []],
      ['Corner Shop', 'corner shop', 3, 26, ['c']],
    ])
  })

  it('adds the spending exactly, per group and over all groups', () => {
    const groups = groupPayees([
      tx({ payee: 'Kiosk', amount: '0.1' }),
      tx({ payee: 'Kiosk', amount: '0.2' }),
      tx({ payee: 'Kiosk', amount: '1.005' }),
      tx({ payee: 'Tram', amount: '0.7' }),
      tx({ payee: 'Tram', amount: '0.1' }),
      tx({ payee: 'Fair', amount: '999999999999.99' }),
      tx({ payee: 'Fair', amount: '0.01' }),
    ])
    expect(groups.map((g) => [g.name, g.spent.value().toString(), g.total])).toEqual([
      ['Kiosk', '1.305', 1.305],
      ['Tram', '0.8', 0.8],
      ['Fair', '1000000000000', 1e12],
    ])
    const { total, average } = payeeSpending(groups)
    expect([total.toString(), average.toString()]).toEqual(['1000000000002.105', '333333333334.035'])
    expect(payeeSpending([]).average.toString()).toBe('0')
  })

  it('toggles the direction of the current key and starts another key descending', () => {
    let s: { key: SortKey; dir: SortDir } = { key: 'total', dir: 'desc' }
    const seen: string[] = []
    for (const click of ['total', 'name', 'name', 'count'] as SortKey[]) {
      s = nextSort(s, click)
      seen.push(
        `${s.key} ${s.dir}: ${sortGroups(groupPayees(list), s.key, s.dir)
          .map((g) => g.name)
          .join(',')}`,
      )
    }
    expect(seen).toEqual([
      'total asc: Salary,Bakery,CORNER SHOP',
      'name desc: Salary,CORNER SHOP,Bakery',
      'name asc: Bakery,CORNER SHOP,Salary',
      'count desc: CORNER SHOP,Bakery,Salary',
    ])
  })

  it('a search narrows the sorted groups by name in any case and keeps their order', () => {
    const groups = groupPayees([
      ...list,
      tx({ payee: 'Shopwise', amount: '40' }),
      tx({ payee: 'shoe shop', amount: '1' }),
    ])
    const sorted = sortGroups(groups, 'total', 'desc')
    expect(filterGroups(sorted, 'SHOP').map((g) => g.name)).toEqual(['Shopwise', 'CORNER SHOP', 'shoe shop'])
    expect(filterGroups(sorted, 'corner s').map((g) => g.name)).toEqual(['CORNER SHOP'])
    expect(filterGroups(sorted, '')).toBe(sorted)
  })

  // Rows of 84 px in a box of 630 px, three more drawn on either side.
  it.each([
    ['the top of a long list', 0, 40000, { first: 0, count: 11 }],
    ['scrolled to row 100', 8400, 40000, { first: 97, count: 14 }],
    ['scrolled near the end', 8400, 105, { first: 97, count: 8 }],
    ['a list shorter than the box', 0, 2, { first: 0, count: 2 }],
    ['an empty list', 0, 0, { first: 0, count: 0 }],
    ['a list that shrank below the scrolled place', 8400, 5, { first: 5, count: 0 }],
  ])('draws the rows in view: %s', (_, top, total, drawn) => {
    expect(rowWindow(top, 630, 84, total, 3)).toEqual(drawn)
  })

  it.each([
    ['at the start of the first key and the end of the last', 'ab', ['abc', 'xab']],
    ['a key holding the search twice, listed once', 'aa', ['aaaa']],
    ['never across two keys', 'ca', []],
    ['a key with a line break in it', 'q\nr', ['q\nr']],
    ['the text after a line break in a key', 'r', ['q\nr']],
    ['a search across the break between two keys', 'c\na', []],
  ])('a search finds each key holding it: %s', (_, search, keys) => {
    const groups = groupPayees(['abc', 'aaaa', 'q\nr', 'xab'].map((payee) => tx({ payee })))
    expect(filterGroups(groups, search).map((g) => g.key)).toEqual(keys)
  })

  it('shows up to three known category names and counts the rest', () => {
    const names = { b: { name: 'B' }, c: { name: 'C' }, d: { name: 'D' } }
    expect(categoryBadges({ categories: ['gone', 'b', 'c', 'd'] }, names)).toEqual({ names: ['B', 'C', 'D'], more: 1 })
  })
})

describe('budget templates', () => {
  const expense = [
    cat('h', 'Housing/Rent'),
    cat('d', 'Dining'),
    cat('g', 'Groceries'),
    cat('s', 'Savings'),
    cat('h2', 'Housing'),
  ]

  it('the 50/30/20 rule at 5000 makes monthly budgets for the matching rows', () => {
    const made = templateBudgets(BUDGET_TEMPLATES[0], 5000, expense, '2026-12-01')
    expect(made.map((b) => [b.name, b.category_id, b.amount])).toEqual([
      ['Housing Budget', 'h', '1250.00'],
      ['Groceries Budget', 'g', '500.00'],
      ['Dining Out Budget', 'd', '500.00'],
      ['Savings Budget', 's', '1000.00'],
    ])
    expect(made[0]).toMatchObject({ period: 'monthly', start_date: '2026-12-01', rollover: false })
  })

  it('matches by containment either way, the first in store order winning', () => {
    expect([
      matchCategory('Housing', expense)?.id,
      matchCategory('Dining Out', expense)?.id,
      matchCategory('Childcare', expense),
    ]).toEqual(['h', 'd', undefined])
  })

  it('says how many budgets were made, and says so when none was', () => {
    expect(templateResult(0)).toBe(
      "No budgets were created: none of this template's categories match your expense categories.",
    )
    expect(templateResult(1)).toBe('Budget template applied successfully! 1 budget created.')
    expect(templateResult(4)).toBe('Budget template applied successfully! 4 budgets created.')
  })

  it('a budget at 150 percent fills its bar and says so', () => {
    expect([usedText(150), barWidth(150), usedText(0), barWidth(42.5)]).toEqual(['150.0% used', 100, '0.0% used', 42.5])
  })

  // One figure, one message: a budget of 0 that is over says nothing was
  // budgeted, with a full bar, never "0.0% used" beside "Over by".
  it.each([
    ['0', '31.45', 0, true, 'Nothing budgeted', 100],
    ['0.00', '0', 0, false, '0.0% used', 0],
    ['100', '150', 150, true, '150.0% used', 100],
    ['100', '40', 40, false, '40.0% used', 40],
  ])('amount %s, spent %s', (amount, spent, pct, over, text, width) => {
    expect(budgetUse({ budget: { amount }, spent, percentage_used: pct, is_over_budget: over })).toEqual({
      text,
      width,
    })
  })
})

describe('goal figures', () => {
  const goal = (over: Partial<SavingsGoal>): SavingsGoal =>
    wholeGoal({
      id: 'g',
      name: 'G',
      goal_type: 'savings',
      target_amount: '1000',
      current_amount: '750',
      color: '#3b82f6',
      status: 'active',
      row_version: 1,
      ...over,
    })

  it('750 of 1000: 75%, 250 remaining, quick amounts', () => {
    const g = goal({})
    expect([progressPercent(g), remaining(g), quickAmounts(g)]).toEqual([
      75,
      250,
      ['25.00', '62.50', '125.00', '250.00'],
    ])
  })

  it.each([
    ['750.00', '1.005', '751.005'],
    ['750.00', '25', '775.00'],
    ['0', 0.1, '0.10'],
    ['123456789.12', '0.000000001', '123456789.120000001'],
    ['10.00', '-2.50', '7.50'],
  ])('%s plus a contribution of %s saves %s, to the digit', (current, contribution, saved) => {
    expect(newCurrentAmount(current, contribution)).toBe(saved)
  })

  it('a target of 0 counts as 1 for the percent and leaves nothing remaining', () => {
    expect([0.5, 1, 3].map((c) => progressPercent(goal({ target_amount: '0', current_amount: String(c) })))).toEqual([
      50, 100, 100,
    ])
    expect(remaining(goal({ target_amount: '0', current_amount: '0.5' }))).toBe(0)
  })

  it.each([
    ['60 full days ahead', new Date(2026, 11, 1, 0, 0), 60, 300],
    ['the afternoon before', new Date(2026, 0, 30, 15, 0), 0, null],
    ['just after local midnight of the day before', new Date(2026, 0, 30, 0, 0, 1), 0, null],
    ['just before local midnight of the day before', new Date(2026, 0, 29, 23, 59, 59), 1, 600 * 30],
    ['a day after', new Date(2026, 1, 1, 0, 0, 1), -1, null],
  ])('days left %s', (_, now, days, monthly) => {
    const target = days === 60 ? '2027-01-30' : '2026-01-31'
    const g = goal({ target_amount: '1350', current_amount: '750', target_date: target })
    expect([daysLeft(g, now), monthlyNeeded(g, now)]).toEqual([days, monthly])
  })

  it('orders active goals first, then by progress', () => {
    const list = [
      goal({ id: 'done', status: 'completed', current_amount: '1000' }),
      goal({ id: 'low', current_amount: '100' }),
      goal({ id: 'high', current_amount: '900' }),
      goal({ id: 'paused', status: 'paused', current_amount: '10' }),
      goal({ id: 'low2', current_amount: '100' }),
    ]
    expect(orderGoals(list).map((g) => g.id)).toEqual(['high', 'low', 'low2', 'done', 'paused'])
  })
})

describe('scheduled transactions', () => {
  const loaded: RecurringTransaction = wholeRecurring({
    id: 'r',
    account_id: 'a',
    transaction_type: 'expense',
    amount: '9.987',
    description: 'Gym',
    category_id: null,
    payee: null,
    frequency: 'monthly',
    next_occurrence: '2026-12-05',
    end_date: null,
    row_version: 3,
  })

  it.each([
    ['only the payee', { payee: ' Gym Co ' }, undefined],
    ['monthly to weekly', { frequency: 'weekly' }, null],
    ['the next due date to the 15th', { next_occurrence: '2026-12-15' }, 15],
  ])('changing %s', (_, change, day) => {
    const r = updateRequest('r', { ...editForm(loaded), ...change }, loaded)
    expect('day_of_month' in r ? r.day_of_month : undefined).toBe(day)
    expect(r.amount).toBe('9.99')
  })

  it('clears what the form empties', () => {
    const r = updateRequest(
      'r',
      { ...editForm({ ...loaded, end_date: '2027-01-01', payee: 'X' }), end_date: '', payee: '  ' },
      loaded,
    )
    expect([r.end_date, r.payee, r.category_id]).toEqual([null, null, null])
  })

  it.each([
    [0.8, 'High'],
    [0.79, 'Medium'],
    [0.6, 'Medium'],
    [0.59, 'Low'],
  ])('confidence %f is %s', (c, label) => expect(confidenceLevel(c).label).toBe(label))

  it('estimates the yearly saving by frequency', () => {
    expect([
      yearlyEstimate({ amount: '10.00', frequency: 'biweekly' }),
      yearlyEstimate({ amount: '-5', frequency: 'odd' }),
    ]).toEqual([260, 60])
  })

  it('an add carries the day of the month for monthly items only, and needs an amount above 0', () => {
    const form = {
      account_id: 'a',
      transaction_type: 'expense' as const,
      amount: 5,
      description: 'Gym',
      frequency: 'monthly',
      start_date: '2026-01-31',
    }
    expect(addRequest(form)?.day_of_month).toBe(31)
    expect(addRequest({ ...form, frequency: 'weekly' })).not.toHaveProperty('day_of_month')
    expect(addRequest({ ...form, amount: 0 })).toBeNull()
  })
})

describe('colour names', () => {
  it('names every swatch of the palette by a word of its own, not its code', () => {
    const names = PALETTE.map(colourName)
    expect(names.slice(0, 3)).toEqual(['Red', 'Orange', 'Amber'])
    expect(names.at(-1)).toBe('Gray')
    expect(new Set(names).size).toBe(PALETTE.length)
    expect(names.some((n) => n.startsWith('#') || n === 'Custom colour')).toBe(false)
  })

  it.each([
    ['#3B82F6', 'Blue'],
    ['#123456', 'Custom colour'],
    ['', 'Custom colour'],
  ])('%s is called %s', (colour, name) => {
    expect(colourName(colour)).toBe(name)
  })
})

describe('calendar items', () => {
  const ev = (
    id: string,
    date: string,
    type: string,
    amount: string,
    over: Partial<CalendarEvent> = {},
  ): CalendarEvent =>
    wholeCalendarEvent({
      id,
      title: `T${id}`,
      date,
      amount,
      transaction_type: type as any,
      is_recurring: false,
      account_name: 'Main',
      ...over,
    })
  const byDate = {
    '2026-12-01': [
      ev('1', '2026-12-01', 'expense', '10.40'),
      ev('2', '2026-12-01', 'expense', '5.30', { category_color: '#123456' }),
    ],
    '2026-12-02': [ev('3', '2026-12-02', 'transfer', '50')],
    '2026-12-03': [ev('4', '2026-12-03', 'income', '1000'), ev('5', '2026-12-03', 'expense', '1')],
  }
  const shown = (items: ReturnType<typeof transactionItems>) => items.map((i) => [i.start, i.title, i.color, i.order])

  it.each([
    [1450, '$1,450'],
    [1449.5, '$1,450'],
    [1234567.89, '$1,234,568'],
    [999.49, '$999'],
    [0.4, '$0'],
    [-0.4, '$0'],
  ])('whole dollars are grouped: %s reads %s', (n, text) => {
    expect(whole(n)).toBe(text)
  })

  it('collapsed days summarise bills and deposits; a transfer alone shows nothing', () => {
    expect(shown(transactionItems(byDate, false, new Set()))).toEqual([
      ['2026-12-01', '2 bills: $16', '#ef4444', 0],
      ['2026-12-03', '1 bill: $1', '#ef4444', 0],
      ['2026-12-03', '1 deposit: $1,000', '#22c55e', 1],
    ])
  })

  it('an expanded day shows its header, then its events in order', () => {
    const items = transactionItems(byDate, false, new Set(['2026-12-01', '2026-12-03']))
    expect(shown(items).filter((i) => i[0] !== '2026-12-02')).toEqual([
      ['2026-12-01', '▼ 2 bills: $16', '#6366f1', -1],
      ['2026-12-01', '-$10 T1', '#ef4444', 1],
      ['2026-12-01', '-$5 T2', '#123456', 2],
      ['2026-12-03', '▼ 1 bill: $1 | 1 deposit: $1,000', '#6366f1', -1],
      ['2026-12-03', '+$1,000 T4', '#22c55e', 1],
      ['2026-12-03', '-$1 T5', '#ef4444', 2],
    ])
    expect(shown(transactionItems(byDate, true, new Set())).filter((i) => i[0] === '2026-12-02')).toEqual([
      ['2026-12-02', '-$50 T2', '#ef4444', 1].map((v, k) => (k === 1 ? '-$50 T3' : v)),
    ])
  })

  it.each([
    ['December 2026, from the Sunday before', 2026, 11, '2026-11-29', '2027-01-10', '2026-12-01', '2027-01-01'],
    ['the month before January, through the year', 2027, -1, '2026-11-29', '2027-01-10', '2026-12-01', '2027-01-01'],
    ['February 2026, whose 1st is a Sunday', 2026, 1, '2026-02-01', '2026-03-15', '2026-02-01', '2026-03-01'],
    ['the month after December', 2024, 12, '2024-12-29', '2025-02-09', '2025-01-01', '2025-02-01'],
  ])('the ranges read ahead: %s', (_, year, month, gridStart, gridEnd, listStart, listEnd) => {
    expect(monthGridRange(year, month)).toEqual({ start: gridStart, end: gridEnd })
    expect(monthListRange(year, month)).toEqual({ start: listStart, end: listEnd })
  })

  const up = (id: string, type: string, amount: string, next: string, days: number): UpcomingRecurring => ({
    recurring: wholeRecurring({
      id,
      account_id: 'a',
      transaction_type: type as any,
      amount,
      description: `<b>${id}</b>`,
      frequency: 'monthly',
      next_occurrence: next,
      row_version: 1,
    }),
    next_date: next,
    days_until: days,
    category_name: null,
    account_name: 'Main',
  })
  const upcoming = [
    up('rent', 'expense', '1200', '2026-12-20', 5),
    up('pay', 'income', '3000', '2026-12-25', 10),
    up('move', 'transfer', '50', '2026-12-28', 13),
    up('far', 'expense', '10', '2027-01-29', 45),
    up('now', 'expense', '3', '2026-12-15', 0),
  ]

  it('each item shows the summary mark and carries its role classes', () => {
    const drawn = (items: ReturnType<typeof transactionItems>) =>
      items
        .map(gridEvent)
        .map((e) => [
          itemTitle(e.title, e.extendedProps.role, e.extendedProps.summary),
          itemClasses(e.extendedProps.role, e.extendedProps.summary).join(' '),
        ])
    expect(drawn(transactionItems(byDate, false, new Set(['2026-12-03'])))).toEqual([
      ['▶ 2 bills: $16', 'vk-cal-expense vk-cal-summary'],
      ['▼ 1 bill: $1 | 1 deposit: $1,000', 'vk-cal-collapse-header vk-cal-summary'],
      ['+$1,000 T4', 'vk-cal-income'],
      ['-$1 T5', 'vk-cal-expense'],
    ])
    expect(drawn(transactionItems(byDate, true, new Set())).slice(2, 3)).toEqual([['-$50 T3', 'vk-cal-expense']])
    const rent = gridEvent(billItems(upcoming.slice(0, 1))[0])
    expect([rent.title, rent.allDay, rent.extendedProps]).toEqual([
      '-$1,200 <b>rent</b>',
      true,
      { order: 0, role: 'expense', summary: false, date: '2026-12-20' },
    ])
  })

  it('bills mode: items, month figures and the 30-day list', () => {
    expect(billItems(upcoming.slice(0, 1)).map((i) => [i.id, i.title, i.color])).toEqual([
      ['bill-rent-2026-12-20', '-$1,200 <b>rent</b>', '#ef4444'],
    ])
    expect(monthBillFigures(upcoming, '2026-12-01')).toEqual({ count: 4, expenses: 1203, income: 3000, net: 1797 })
    expect(nextThirtyDays(upcoming).map((u) => u.recurring.id)).toEqual(['now', 'rent', 'pay', 'move'])
    // Each half of a transfer moves its own account: the incoming one adds.
    expect(
      dailyTotal([
        { amount: '10', transaction_type: 'income', title: 'Pay' },
        { amount: '4', transaction_type: 'expense', title: 'Lunch' },
        { amount: '1', transaction_type: 'transfer', title: 'Transfer to Savings' },
        { amount: '2', transaction_type: 'transfer', title: 'Transfer from Checking' },
        { amount: '8', transaction_type: 'transfer', title: 'Rent move (scheduled)' },
      ]),
    ).toBe(-1)
  })
})
