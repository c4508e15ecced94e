import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import BudgetsView from './BudgetsView.vue'
import DashboardView from './DashboardView.vue'
import GoalsView from './GoalsView.vue'
import PayeesView from './PayeesView.vue'
import RecurringView from './RecurringView.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_accounts', () => [])
  core.on('get_transactions', () => [])
  core.on('get_budget_status', () => [])
  core.on('get_upcoming_recurring', () => [])
  core.on('get_categories', () => [])
})
afterEach(() => {
  delete (window as any).__VK_IPC__
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const stubs = { RouterLink: { template: '<a><slot /></a>' } }
const tx = (i: number, over: object) => ({
  id: `t${i}`,
  account_id: 'a',
  date: '2026-12-02',
  description: `T${i}`,
  status: 'cleared',
  is_split: false,
  row_version: 1,
  ...over,
})

describe('DashboardView', () => {
  it('welcomes an empty budget', async () => {
    const w = mount(DashboardView, { global: { stubs } })
    await flushPromises()
    expect(w.get('[data-test="welcome"] h2').text()).toBe('Welcome to vornKettle!')
    expect(w.find('[data-test="cards"]').exists()).toBe(false)
  })

  it('shows a loss in red with its savings rate, and warns of eleven uncategorised rows', async () => {
    core.on('get_accounts', () => [{ id: 'a', account_type: 'checking', balance: '50', is_active: true }])
    core.on('get_transactions', () => [
      tx(0, { transaction_type: 'income', amount: '1000.00', category_id: 'pay' }),
      tx(1, { transaction_type: 'expense', amount: '1100.00' }),
      ...Array.from({ length: 10 }, (_, i) => tx(i + 2, { transaction_type: 'expense', amount: '10.00' })),
    ])
    const w = mount(DashboardView, { global: { stubs } })
    await flushPromises()
    const savings = w.get('[data-test="card-savings"] [data-test="card-value"]')
    expect([savings.text(), savings.classes()]).toEqual(['-$200.00', expect.arrayContaining(['text-red-600'])])
    expect(w.get('[data-test="savings-rate"]').text()).toBe('-20.0% savings rate')
    expect(w.get('[data-test="savings-rate"]').classes()).toContain('text-red-600')
    expect(w.get('[data-test="warning-uncategorized"] [data-test="warning-title"]').text()).toBe(
      '11 uncategorized transactions',
    )
    expect(core.calls.find((c) => c.command === 'get_transactions')!.args.filter).toEqual({
      start_date: expect.stringMatching(/-01$/),
      end_date: expect.any(String),
    })
  })
})

describe('PayeesView', () => {
  it('applies the search 200 ms after the last keystroke', async () => {
    vi.useFakeTimers()
    core.on('get_transactions', () => [
      tx(0, { payee: 'Corner Shop', transaction_type: 'expense', amount: '1' }),
      tx(1, { payee: 'Bakery', transaction_type: 'expense', amount: '2' }),
    ])
    const w = mount(PayeesView)
    await flushPromises()
    const rows = () => w.findAll('[data-test="payee-name"]').map((r) => r.text())
    await w.get('[data-test="payee-search"]').setValue('cor')
    vi.advanceTimersByTime(150)
    await w.get('[data-test="payee-search"]').setValue('corn')
    vi.advanceTimersByTime(150)
    await flushPromises()
    expect(rows()).toEqual(['Bakery', 'Corner Shop'])
    vi.advanceTimersByTime(50)
    await flushPromises()
    expect(rows()).toEqual(['Corner Shop'])
  })
})

describe('BudgetsView templates', () => {
  it('stops at a failed creation, keeps the dialog and its choice, and says so', async () => {
    core.on('get_categories', () => [
      { id: 'h', name: 'Housing/Rent', category_type: 'expense', is_active: true },
      { id: 'u', name: 'Utilities', category_type: 'expense', is_active: true },
    ])
    let made = 0
    core.on('create_budget', ({ request }) =>
      made++ === 1 ? refusal('invalid', 'No.') : { ...request, id: `b${made}`, row_version: 1 },
    )
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    const w = mount(BudgetsView)
    await flushPromises()
    await w.get('[data-test="template-open"]').trigger('click')
    await w.get('[data-test="template-50-30-20"]').trigger('click')
    await w.get('[data-test="template-apply"]').trigger('click')
    await flushPromises()
    expect(alert).toHaveBeenCalledWith('Failed to apply template. Some budgets may have been created.')
    expect(
      core.calls.filter((c) => c.command === 'create_budget').map((c) => [c.args.request.name, c.args.request.amount]),
    ).toEqual([
      ['Housing Budget', '1250.00'],
      ['Utilities Budget', '250.00'],
    ])
    expect(w.find('[data-test="template-detail"]').exists()).toBe(true)
  })
})

describe('GoalsView edit', () => {
  it('offers the goal type and sends it with the other seven fields', async () => {
    const goal = {
      id: 'g1',
      name: 'Trip',
      goal_type: 'savings',
      target_amount: '1000',
      current_amount: '750',
      color: '#3b82f6',
      status: 'active',
      row_version: 4,
    }
    core.on('get_goals', () => [goal])
    core.on('lease_acquire', () => ({ held: true }))
    core.on('lease_release', () => ({ held: false }))
    core.on('update_goal', ({ request }) => ({ ...goal, ...(request as object), goal_type: 'savings', row_version: 5 }))
    const w = mount(GoalsView)
    await flushPromises()
    await w.get('[data-test="goal-edit"]').trigger('click')
    await flushPromises()
    const type = w.get('[data-test="edit-type"]')
    expect(type.attributes('disabled')).toBeUndefined()
    await type.setValue('emergency')
    await w.get('[data-test="edit-goal-dialog"] form').trigger('submit')
    await flushPromises()
    const sent = core.calls.find((c) => c.command === 'update_goal')!.args as {
      request: Record<string, unknown>
      expected_row_version: number
    }
    expect(Object.keys(sent.request).sort()).toEqual([
      'color',
      'current_amount',
      'goal_type',
      'id',
      'name',
      'notes',
      'target_amount',
      'target_date',
    ])
    expect([sent.request.goal_type, sent.expected_row_version]).toEqual(['emergency', 4])
  })
})

describe('GoalsView contributions', () => {
  it('a contribution that reaches the target shows the goal achieved, after the active ones', async () => {
    const goals = [
      {
        id: 'g1',
        name: 'Trip',
        goal_type: 'savings',
        target_amount: '1000',
        current_amount: '750',
        status: 'active',
        row_version: 1,
      },
      {
        id: 'g2',
        name: 'Car',
        goal_type: 'purchase',
        target_amount: '100',
        current_amount: '10',
        status: 'active',
        row_version: 1,
      },
    ]
    core.on('get_goals', () => goals)
    core.on('update_goal_progress', ({ id, amount }) => {
      goals.find((g) => g.id === id)!.current_amount = amount
      return { updated: true }
    })
    core.on('get_goal', ({ id }) => ({ ...goals.find((g) => g.id === id) }))
    const w = mount(GoalsView)
    await flushPromises()
    expect(w.findAll('[data-test="goal-name"]').map((n) => n.text())).toEqual(['Trip', 'Car'])
    await w.findAll('[data-test="goal-contribute"]')[0].trigger('click')
    await w.get('[data-test="quick-3"]').trigger('click')
    await w.get('[data-test="contribution-dialog"] form').trigger('submit')
    await flushPromises()
    expect(core.calls.find((c) => c.command === 'update_goal_progress')!.args).toEqual({ id: 'g1', amount: '1000.00' })
    expect(w.findAll('[data-test="goal-name"]').map((n) => n.text())).toEqual(['Car', 'Trip'])
    expect(w.get('[data-test="goal-achieved"]').text()).toBe('Goal Achieved!')
  })
})

describe('RecurringView add', () => {
  it("shows the core's refusal of a new item in the form and keeps it open", async () => {
    const sentence = 'The amount must be more than zero. Choose Expense or Income for the direction.'
    core.on('get_accounts', () => [
      { id: 'a', name: 'Main Checking', account_type: 'checking', balance: '0', is_active: true, row_version: 1 },
    ])
    core.on('get_recurring', () => [])
    core.on('get_savings_summary', () => ({ total_monthly_savings: '0', total_yearly_savings: '0', cancelled: [] }))
    core.on('get_cancelled_subscriptions', () => [])
    core.on('create_recurring', () => refusal('invalid', sentence))
    const w = mount(RecurringView, { global: { stubs } })
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await w.get('[data-test="add-description"]').setValue('Phone plan')
    await w.get('[data-test="add-amount"]').setValue('-45')
    await w.get('[data-test="add-account"]').setValue('a')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(core.calls.filter((c) => c.command === 'create_recurring')).toHaveLength(1)
    expect(w.get('[data-test="form-error"]').text()).toBe(sentence)
    expect(w.find('[data-test="add-recurring-dialog"]').exists()).toBe(true)
  })
})
