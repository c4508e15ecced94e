import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import ReportsView from './ReportsView.vue'

// Each chart notes every figures object it is handed.
const handed = vi.hoisted(() => [] as { label: unknown; data: unknown }[])
// A clock that only the charts move: each chart drawn costs `perChart` ms.
const clock = vi.hoisted(() => ({ ms: 0, perChart: 0 }))
vi.mock('vue-chartjs', async () => {
  const { defineComponent, h } = await import('vue')
  const chart = defineComponent({
    props: { data: { type: Object, required: true }, options: Object },
    setup(props) {
      return () => {
        handed.push({ label: (props.data as any).datasets[0]?.label, data: props.data })
        clock.ms += clock.perChart
        return h('canvas')
      }
    },
  })
  return { Line: chart, Bar: chart, Doughnut: chart }
})

let core: FakeCore
const stubs = { Line: true, Bar: true, Doughnut: true }
const KEY = 'vornkettle_networth_history'
const flow = { total_income: '100', total_expenses: '40', net_cash_flow: '60' }

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  core = installFakeCore()
  core.on('get_spending_by_category', () => [])
  core.on('get_monthly_trends', () => [])
  core.on('get_cash_flow_report', () => flow)
  ;(globalThis as any).requestAnimationFrame = (f: () => void) => setTimeout(f, 0)
})
afterEach(() => {
  document.body.innerHTML = ''
  delete (window as any).__VK_IPC__
})

describe('ReportsView net-worth history', () => {
  it('records today from accounts read just now, each balance with its own sign', async () => {
    core.on('get_accounts', () => [
      { id: 'a', name: 'Checking', account_type: 'checking', balance: '500', is_active: true },
      { id: 'b', name: 'Card', account_type: 'credit_card', balance: '-120.50', is_active: true },
    ])
    mount(ReportsView, { global: { stubs } })
    await flushPromises()
    const [snapshot] = JSON.parse(localStorage.getItem(KEY)!)
    expect(snapshot).toMatchObject({ assets: 500, liabilities: -120.5, netWorth: 379.5 })
    // The five calls were started together.
    expect(core.commands().sort()).toEqual([
      'get_accounts',
      'get_cash_flow_report',
      'get_cash_flow_report',
      'get_monthly_trends',
      'get_spending_by_category',
    ])
  })

  it('records nothing when the accounts could not be read, and keeps a history it could not read aside', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(KEY, JSON.stringify([{ date: '2026-01-01', assets: 9, liabilities: 0, netWorth: 9 }]))
    core.on('get_accounts', () => refusal('internal', 'Database not initialized'))
    mount(ReportsView, { global: { stubs } })
    await flushPromises()
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual([
      { date: '2026-01-01', assets: 9, liabilities: 0, netWorth: 9 },
    ])
  })

  it('records today whenever the accounts were read, even when every report is refused', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    core.on('get_accounts', () => [
      { id: 'a', name: 'Checking', account_type: 'checking', balance: '250', is_active: true },
    ])
    for (const report of ['get_spending_by_category', 'get_monthly_trends', 'get_cash_flow_report'])
      core.on(report, () => refusal('forbidden', 'You may not read reports.'))
    mount(ReportsView, { global: { stubs } })
    await flushPromises()
    expect(JSON.parse(localStorage.getItem(KEY)!)).toMatchObject([{ assets: 250, liabilities: 0, netWorth: 250 }])
  })

  it('writes the savings rate to one decimal, a bare 0 without income', async () => {
    core.on('get_accounts', () => [])
    for (const [reply, text] of [
      [{ total_income: '1000', total_expenses: '750', net_cash_flow: '250' }, '25.0% savings rate'],
      [{ total_income: '1000', total_expenses: '1000.40', net_cash_flow: '-0.40' }, '-0.0% savings rate'],
      [{ total_income: '0', total_expenses: '20', net_cash_flow: '-20' }, '0% savings rate'],
    ] as const) {
      core.on('get_cash_flow_report', () => reply)
      const w = mount(ReportsView, { global: { stubs } })
      await flushPromises()
      expect(w.get('[data-test="report-rate"]').text()).toBe(text)
      w.unmount()
    }
  })

  it('a failing report call leaves the previous figures and closes the overlay', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    core.on('get_accounts', () => [])
    const w = mount(ReportsView, { global: { stubs } })
    await flushPromises()
    expect(w.get('[data-test="report-income"]').text()).toBe('$100.00')
    core.on('get_cash_flow_report', () => refusal('internal', 'disk error'))
    await w.get('[data-test="range-year"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="report-income"]').text()).toBe('$100.00')
    expect(w.find('[data-test="busy-overlay"]').exists()).toBe(false)
  })
})

describe('ReportsView all time', () => {
  it('adds its cash flows up from the trends of every month, without a cash-flow report', async () => {
    core.on('get_accounts', () => [])
    core.on('get_monthly_trends', ({ months }) =>
      [
        { month: 'Jan', year: 2020, income: '50', expenses: '10', net: '40' },
        ...Array.from({ length: 13 }, (_, i) => ({
          month: 'Mar',
          year: 2001 + i,
          income: '1',
          expenses: '0',
          net: '1',
        })),
      ].slice(months >= 14 ? 0 : 14 - months),
    )
    const w = mount(ReportsView, { global: { stubs } })
    await flushPromises()
    core.calls.length = 0
    await w.get('[data-test="range-all"]').trigger('click')
    await flushPromises()
    expect(core.commands().sort()).toEqual(['get_accounts', 'get_monthly_trends', 'get_spending_by_category'])
    expect(core.calls.find((c) => c.command === 'get_monthly_trends')!.args.months).toBe(Number.MAX_SAFE_INTEGER)
    expect(w.get('[data-test="report-income"]').text()).toBe('$63.00')
    expect(w.get('[data-test="report-expenses"]').text()).toBe('$10.00')
    expect(w.get('[data-test="report-net"]').text()).toBe('$53.00')
  })
})

// Lets `n` animation frames (timers here) run.
async function framesRun(n: number) {
  for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 0))
  await flushPromises()
}

describe('ReportsView charts', () => {
  it.each([
    ['one a frame when each takes longer than a slice of it', 60, [0, 1, 2, 3, 4, 5]],
    ['as many in a frame as fit in its slice', 20, [0, 3, 5]],
  ])('are drawn after the first load, %s', async (_, msEach, seen) => {
    const frames: (() => void)[] = []
    ;(globalThis as any).requestAnimationFrame = (f: () => void) => frames.push(f)
    core.on('get_accounts', () => [])
    core.on('get_monthly_trends', () => [{ month: 'Jan', year: 2026, income: '100', expenses: '40', net: '60' }])
    core.on('get_spending_by_category', () => [
      {
        category_id: 'c',
        category_name: 'F',
        category_color: '#f00',
        total: '4',
        percentage: 100,
        transaction_count: 1,
      },
    ])
    localStorage.setItem(KEY, JSON.stringify([{ date: '2026-01-01', assets: 9, liabilities: 0, netWorth: 9 }]))
    const w = mount(ReportsView)
    await flushPromises()
    const drawnNow = () => w.findAll('[data-test="chart"] canvas').length
    clock.perChart = msEach
    const now = vi.spyOn(performance, 'now').mockImplementation(() => clock.ms)
    const counts = [drawnNow()]
    while (frames.length > 0) {
      frames.shift()!()
      await flushPromises()
      if (drawnNow() !== counts.at(-1)) counts.push(drawnNow())
    }
    now.mockRestore()
    clock.perChart = 0
    expect(w.findAll('[data-test="chart"]')).toHaveLength(5)
    expect(counts).toEqual(seen)
  })
})

describe('ReportsView charts on a new range', () => {
  it('hands the charts new figures only where the reply changed', async () => {
    handed.length = 0
    core.on('get_accounts', () => [])
    core.on('get_monthly_trends', () => [{ month: 'Jan', year: 2026, income: '100', expenses: '40', net: '60' }])
    let spendingTotal = '40'
    core.on('get_spending_by_category', () => [
      {
        category_id: 'c',
        category_name: 'Food',
        category_color: '#f00',
        total: spendingTotal,
        percentage: 100,
        transaction_count: 2,
      },
    ])
    const w = mount(ReportsView)
    await flushPromises()
    await framesRun(5)
    const netIncome = () => handed.filter((c) => c.label === 'Net Income').map((c) => c.data)
    const spending = () => handed.filter((c) => c.label === undefined).map((c) => c.data)
    const [firstNet, firstSpending] = [netIncome().at(-1), spending().at(-1)]
    spendingTotal = '55'
    await w.get('[data-test="range-year"]').trigger('click')
    await flushPromises()
    // The same twelve months: the trend charts keep their figures.
    expect(new Set(netIncome())).toEqual(new Set([firstNet]))
    // The spending changed: its chart has the new total.
    expect(spending().at(-1)).not.toBe(firstSpending)
    expect((spending().at(-1) as any).datasets[0].data).toEqual([55])
    expect(w.text()).toContain('$55.00')
  })
})
