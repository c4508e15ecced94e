// Each screen that loads data, with one of its reads refused: the reason
// stands where that data would be, and none of the screen's empty states or
// figures made from nothing are shown.
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Component } from 'vue'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import AccountsView from './AccountsView.vue'
import BudgetsView from './BudgetsView.vue'
import CategoriesView from './CategoriesView.vue'
import DashboardView from './DashboardView.vue'
import GoalsView from './GoalsView.vue'
import ImportView from './ImportView.vue'
import PayeesView from './PayeesView.vue'
import RecurringView from './RecurringView.vue'
import ReportsView from './ReportsView.vue'
import TransactionsView from './TransactionsView.vue'

vi.mock('vue-chartjs', async () => {
  const { defineComponent, h } = await import('vue')
  const chart = defineComponent({ props: { data: Object, options: Object }, setup: () => () => h('canvas') })
  return { Line: chart, Bar: chart, Doughnut: chart }
})
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const SENTENCE = 'The connection failed: a message of 276824064 bytes exceeds the 268435456 byte limit'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  core = installFakeCore()
  const empty = [
    'get_accounts',
    'get_transactions',
    'get_categories',
    'get_budgets',
    'get_budget_status',
    'get_upcoming_recurring',
    'get_goals',
    'get_recurring',
    'get_spending_by_category',
    'get_monthly_trends',
  ]
  for (const command of empty) core.on(command, () => [])
  core.on('get_savings_summary', () => ({
    total_monthly_savings: '12.00',
    total_yearly_savings: '144.00',
    cancelled_count: 1,
    cancelled_subscriptions: [],
  }))
  core.on('get_cash_flow_report', () => ({ total_income: '100', total_expenses: '40', net_cash_flow: '60' }))
  core.on('get_setting', () => null)
  ;(globalThis as any).requestAnimationFrame = (f: () => void) => setTimeout(f, 0)
})
afterEach(() => {
  delete (window as any).__VK_IPC__
  vi.restoreAllMocks()
})

const stubs = { RouterLink: { template: '<a><slot /></a>' } }

// screen, the read refused, what each notice names (in page order), what
// must not be shown in its place, and what must still be shown.
const cases: [string, Component, string, string[], string[], string[]][] = [
  ['Accounts', AccountsView, 'get_accounts', ['accounts'], ['no-accounts', 'net-worth'], []],
  ['Categories', CategoriesView, 'get_categories', ['categories'], ['categories-empty', 'overview'], []],
  ['Budgets', BudgetsView, 'get_budget_status', ['budgets'], ['budgets-empty', 'total-budgeted'], []],
  ['Goals', GoalsView, 'get_goals', ['goals'], ['goals-empty', 'total-saved'], []],
  ['Recurring', RecurringView, 'get_recurring', ['recurring transactions'], ['recurring-empty'], ['savings-banner']],
  [
    'Recurring savings',
    RecurringView,
    'get_savings_summary',
    ['savings from cancelled subscriptions'],
    ['savings-banner'],
    ['recurring-empty'],
  ],
  ['Transactions', TransactionsView, 'get_transactions', ['transactions'], ['empty-list', 'total-count'], []],
  ['Payees', PayeesView, 'get_transactions', ['payees'], ['payees-empty', 'total-payees'], []],
  [
    'Dashboard transactions',
    DashboardView,
    'get_transactions',
    ['transactions', 'transactions', 'transactions'],
    ['welcome', 'cards'],
    ['budget-progress'],
  ],
  ['Dashboard accounts', DashboardView, 'get_accounts', ['accounts'], ['welcome', 'cards'], ['recent']],
  ['Dashboard categories', DashboardView, 'get_categories', ['categories'], ['welcome'], ['cards']],
  ['Dashboard budgets', DashboardView, 'get_budget_status', ['budgets'], ['welcome'], ['cards']],
  ['Dashboard bills', DashboardView, 'get_upcoming_recurring', ['upcoming bills'], ['welcome'], ['cards']],
  ['Reports accounts', ReportsView, 'get_accounts', ['accounts'], ['net-worth-banner'], ['report-income']],
  ['Reports', ReportsView, 'get_cash_flow_report', ['reports'], ['report-income'], ['net-worth-banner']],
  ['Import', ImportView, 'get_accounts', ['accounts'], [], ['import-account']],
]

describe('a refused read says so where its data would be', () => {
  it.each(cases)('%s', async (_name, view, command, named, hidden, kept) => {
    core.on(command, () => refusal('internal', SENTENCE))
    const w = mount(view, { global: { stubs } })
    await flushPromises()
    const notices = w.findAll('[data-test="load-error"]')
    expect(notices.map((n) => [n.attributes('data-what'), n.text()])).toEqual(
      named.map((what) => [what, `The ${what} could not be loaded.${SENTENCE}`]),
    )
    expect(notices.every((n) => n.attributes('role') === 'alert')).toBe(true)
    for (const t of hidden) expect(w.find(`[data-test="${t}"]`).exists(), t).toBe(false)
    for (const t of kept) expect(w.find(`[data-test="${t}"]`).exists(), t).toBe(true)
    w.unmount()
  })

  it('a read that works again takes the sentence away', async () => {
    let refuse = true
    core.on('get_goals', () => (refuse ? refusal('internal', SENTENCE) : []))
    mount(GoalsView).unmount()
    await flushPromises()
    refuse = false
    const w = mount(GoalsView)
    await flushPromises()
    expect(w.find('[data-test="load-error"]').exists()).toBe(false)
    expect(w.find('[data-test="goals-empty"]').exists()).toBe(true)
  })

  it('a failed reload of the reports keeps the figures read before, under the sentence', async () => {
    const w = mount(ReportsView, { global: { stubs } })
    await flushPromises()
    expect(w.find('[data-test="load-error"]').exists()).toBe(false)
    core.on('get_cash_flow_report', () => refusal('internal', SENTENCE))
    await w.get('[data-test="range-year"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="load-error"]').text()).toBe(`The reports could not be loaded.${SENTENCE}`)
    expect(w.get('[data-test="report-income"]').text()).toBe('$100.00')
    core.on('get_cash_flow_report', () => ({ total_income: '7', total_expenses: '0', net_cash_flow: '7' }))
    await w.get('[data-test="range-month"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-test="load-error"]').exists()).toBe(false)
    expect(w.get('[data-test="report-income"]').text()).toBe('$7.00')
  })
})
