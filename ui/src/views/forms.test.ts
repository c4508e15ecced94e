// The add dialogs of every screen, over a stand-in core: each check the
// form makes itself says why beside its field and sends nothing; the
// sentence goes when the field changes; the core's refusal stands in the
// form; and a dialog opened again over unsaved entries says so.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Component } from 'vue'
import { BLANK_TEXTS, DATE_RANGE_TEXT, POSITIVE_AMOUNT_TEXT, REQUIRED_AMOUNT_TEXT } from '../lib/formChecks'
import { AMOUNT_CENTS_TEXT, AMOUNT_RANGE_TEXT } from '../lib/ledger'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import AccountsView from './AccountsView.vue'
import BudgetsView from './BudgetsView.vue'
import CategoriesView from './CategoriesView.vue'
import GoalsView from './GoalsView.vue'
import RecurringView from './RecurringView.vue'
import TransactionsView from './TransactionsView.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_accounts', () => [
    { id: 'a1', name: 'Main', account_type: 'checking', balance: '0', currency: 'USD', is_active: true },
    { id: 'a2', name: 'Savings', account_type: 'savings', balance: '0', currency: 'USD', is_active: true },
  ])
  core.on('get_categories', () => [
    { id: 'food', name: 'Food', category_type: 'expense', is_active: true, is_system: true },
  ])
  core.on('get_transactions', () => [])
  core.on('get_budget_status', () => [])
  core.on('get_goals', () => [])
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.scrollTo = vi.fn() as any
})
afterEach(() => {
  delete (window as any).__VK_IPC__
  vi.restoreAllMocks()
})

interface Form {
  view: Component
  open: string
  dialog: string
  create: string
  // A filling that the core accepts.
  good: Record<string, string>
}

const FORMS: Record<string, Form> = {
  'Add Transaction': {
    view: TransactionsView,
    open: 'add-open',
    dialog: 'add-dialog',
    create: 'create_transaction',
    good: { 'add-amount': '12.50', 'add-description': 'Lunch' },
  },
  'Add Account': {
    view: AccountsView,
    open: 'add-account-open',
    dialog: 'add-account-dialog',
    create: 'create_account',
    good: { 'add-name': 'Jar', 'add-balance': '10' },
  },
  'Transfer Money': {
    view: AccountsView,
    open: 'transfer-open',
    dialog: 'transfer-dialog',
    create: 'create_transfer',
    good: { 'transfer-amount': '25' },
  },
  'Create Budget': {
    view: BudgetsView,
    open: 'create-open',
    dialog: 'create-budget-dialog',
    create: 'create_budget',
    good: { 'create-category': 'food', 'create-name': 'Groceries', 'create-amount': '300' },
  },
  'Create Goal': {
    view: GoalsView,
    open: 'create-open',
    dialog: 'create-goal-dialog',
    create: 'create_goal',
    good: { 'create-name': 'Trip', 'create-target': '1000' },
  },
  'Add Category': {
    view: CategoriesView,
    open: 'add-open',
    dialog: 'add-category-dialog',
    create: 'create_category',
    good: { 'add-name': 'Pets' },
  },
}

async function opened(name: string): Promise<VueWrapper> {
  const f = FORMS[name]
  const w = mount(f.view, { global: { stubs: { RouterLink: { template: '<a><slot /></a>' } } } })
  await flushPromises()
  await w.get(`[data-test="${f.open}"]`).trigger('click')
  await flushPromises()
  return w
}

async function fill(w: VueWrapper, values: Record<string, string>) {
  for (const [test, value] of Object.entries(values)) await w.get(`[data-test="${test}"]`).setValue(value)
}

async function submit(w: VueWrapper, name: string) {
  await w.get(`[data-test="${FORMS[name].dialog}"] form`).trigger('submit')
  await flushPromises()
}

describe('each form says why beside the field and sends nothing', () => {
  // form, what is typed over the good filling, the sentence's field, the sentence.
  it.each([
    ['Add Transaction', { 'add-amount': '' }, 'add-amount', REQUIRED_AMOUNT_TEXT],
    ['Add Transaction', { 'add-amount': '1.005' }, 'add-amount', AMOUNT_CENTS_TEXT],
    ['Add Transaction', { 'add-amount': '1.1234567890123456789' }, 'add-amount', AMOUNT_RANGE_TEXT],
    ['Add Transaction', { 'add-description': '   ' }, 'add-description', BLANK_TEXTS.description],
    ['Add Transaction', { 'add-date': '9999-12-31' }, 'add-date', DATE_RANGE_TEXT],
    ['Add Transaction', { 'add-date': '0001-01-01' }, 'add-date', DATE_RANGE_TEXT],
    ['Add Transaction', { 'add-type': 'transfer', 'add-amount': '0' }, 'add-amount', POSITIVE_AMOUNT_TEXT],
    ['Add Account', { 'add-balance': '1.005' }, 'add-balance', AMOUNT_CENTS_TEXT],
    ['Add Account', { 'add-name': '   ' }, 'add-name', BLANK_TEXTS.name],
    ['Transfer Money', { 'transfer-amount': '1.005' }, 'transfer-amount', AMOUNT_CENTS_TEXT],
    ['Transfer Money', { 'transfer-amount': '-5' }, 'transfer-amount', POSITIVE_AMOUNT_TEXT],
    ['Transfer Money', { 'transfer-date': '2200-01-01' }, 'transfer-date', DATE_RANGE_TEXT],
    ['Create Budget', { 'create-name': '' }, 'create-name', BLANK_TEXTS.name],
    ['Create Budget', { 'create-name': '   ' }, 'create-name', BLANK_TEXTS.name],
    ['Create Budget', { 'create-category': '' }, 'create-category', 'Choose a category.'],
    ['Create Budget', { 'create-amount': '-1' }, 'create-amount', 'Enter an amount of 0 or more.'],
    ['Create Budget', { 'create-start': '9999-12-31' }, 'create-start', DATE_RANGE_TEXT],
    ['Create Goal', { 'create-name': '   ' }, 'create-name', BLANK_TEXTS.name],
    ['Create Goal', { 'create-target': '19.999' }, 'create-target', AMOUNT_CENTS_TEXT],
    ['Create Goal', { 'create-date': '9999-12-31' }, 'create-date', DATE_RANGE_TEXT],
    ['Add Category', { 'add-name': '  ' }, 'add-name', BLANK_TEXTS.name],
  ] as const)('%s with %j', async (name, typed, field, sentence) => {
    const w = await opened(name)
    await fill(w, { ...FORMS[name].good, ...typed })
    await submit(w, name)
    expect(w.get(`[data-test="${field}-error"]`).text()).toBe(sentence)
    const input = w.get(`[data-test="${field}"]`)
    expect(input.attributes('aria-invalid')).toBe('true')
    expect(w.get(`[id="${input.attributes('aria-describedby')}"]`).text()).toBe(sentence)
    expect(core.commands()).not.toContain(FORMS[name].create)
    expect(w.find(`[data-test="${FORMS[name].dialog}"]`).exists()).toBe(true)
    // Mended, the field's sentence goes at once, before any press.
    await fill(w, { [field]: FORMS[name].good[field] ?? '2026-12-01' })
    expect(w.find(`[data-test="${field}-error"]`).exists()).toBe(false)
    expect(w.get(`[data-test="${field}"]`).attributes('aria-invalid')).toBeUndefined()
  })

  it('every form turns the browser’s own bubble off and marks its required fields', async () => {
    for (const name of Object.keys(FORMS)) {
      const w = await opened(name)
      const form = w.get(`[data-test="${FORMS[name].dialog}"] form`)
      expect(form.attributes('novalidate'), name).toBeDefined()
      for (const required of form.findAll('[required]')) {
        const label = required.element.closest('label')!
        expect(label.querySelector('[data-test="required-mark"]'), `${name}: ${label.textContent}`).not.toBeNull()
      }
      w.unmount()
    }
  })
})

describe('the core’s refusal stands in the form', () => {
  const SENTENCE = 'Invalid data: the name may be at most 500 characters long'
  it.each(Object.keys(FORMS).filter((n) => n !== 'Transfer Money'))('%s', async (name) => {
    core.on(FORMS[name].create, () => refusal('invalid', SENTENCE))
    const w = await opened(name)
    await fill(w, FORMS[name].good)
    await submit(w, name)
    const shown = w.get(`[data-test="${name === 'Add Transaction' ? 'add-error' : 'form-error'}"]`)
    expect([shown.text(), shown.attributes('role')]).toEqual([SENTENCE, 'alert'])
    expect(w.find(`[data-test="${FORMS[name].dialog}"]`).exists()).toBe(true)
  })
})

describe('a dialog opened again over what was left', () => {
  it('says it holds a draft, shows what is wrong with it at once, and starts over clean', async () => {
    const w = await opened('Add Account')
    await fill(w, { 'add-name': 'Jar', 'add-balance': '1.005' })
    await w.get('[data-test="add-account-dialog"] [data-test="modal-close"]').trigger('click')
    await w.get('[data-test="add-account-open"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="draft-notice"]').text()).toContain('These are the entries you left unsaved.')
    expect((w.get('[data-test="add-name"]').element as HTMLInputElement).value).toBe('Jar')
    expect(w.get('[data-test="add-balance-error"]').text()).toBe(AMOUNT_CENTS_TEXT)
    await w.get('[data-test="draft-start-over"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-test="draft-notice"]').exists()).toBe(false)
    expect(w.find('[data-test="add-balance-error"]').exists()).toBe(false)
    expect((w.get('[data-test="add-name"]').element as HTMLInputElement).value).toBe('')
    expect((w.get('[data-test="add-balance"]').element as HTMLInputElement).value).toBe('0')
  })

  it('opens clean after a save and after nothing was typed', async () => {
    core.on('create_budget', ({ request }) => ({ ...request, id: 'b1', row_version: 1 }))
    const w = await opened('Create Budget')
    expect(w.find('[data-test="draft-notice"]').exists()).toBe(false)
    await fill(w, FORMS['Create Budget'].good)
    await submit(w, 'Create Budget')
    expect(w.find('[data-test="create-budget-dialog"]').exists()).toBe(false)
    await w.get('[data-test="create-open"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-test="draft-notice"]').exists()).toBe(false)
    expect((w.get('[data-test="create-name"]').element as HTMLInputElement).value).toBe('')
  })
})

describe('a goal', () => {
  it('made with a date chosen and then cleared has no date', async () => {
    core.on('create_goal', ({ request }) => ({ ...request, id: 'g1', status: 'active', row_version: 1 }))
    const w = await opened('Create Goal')
    await fill(w, { ...FORMS['Create Goal'].good, 'create-date': '2027-06-01' })
    await fill(w, { 'create-date': '' })
    await submit(w, 'Create Goal')
    expect(core.calls.find((c) => c.command === 'create_goal')!.args.request).not.toHaveProperty('target_date')
  })

  it('takes a contribution in whole cents only', async () => {
    core.on('get_goals', () => [
      { id: 'g1', name: 'Trip', goal_type: 'savings', target_amount: '1000', current_amount: '0', status: 'active' },
    ])
    const w = mount(GoalsView)
    await flushPromises()
    await w.get('[data-test="goal-contribute"]').trigger('click')
    await w.get('[data-test="contribution-amount"]').setValue('1.005')
    await w.get('[data-test="contribution-dialog"] form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-test="contribution-amount-error"]').text()).toBe(AMOUNT_CENTS_TEXT)
    expect(core.commands()).not.toContain('update_goal_progress')
  })
})

describe('an edit dialog', () => {
  const goal = {
    id: 'g1',
    name: 'Trip',
    goal_type: 'savings',
    target_amount: '1000',
    // Stored by an older version with a fraction of a cent.
    current_amount: '10.125',
    target_date: '2027-06-01',
    color: '#3b82f6',
    status: 'active',
    row_version: 4,
  }

  it('refuses beside its fields, yet saves a stored amount it was not asked to change', async () => {
    core.on('get_goals', () => [goal])
    core.on('lease_acquire', () => ({ held: true }))
    core.on('lease_release', () => ({ held: false }))
    core.on('update_goal', ({ request }) => ({ ...goal, ...(request as object), row_version: 5 }))
    const w = mount(GoalsView)
    await flushPromises()
    await w.get('[data-test="goal-edit"]').trigger('click')
    await flushPromises()
    const form = w.get('[data-test="edit-goal-dialog"] form')
    expect(form.attributes('novalidate')).toBeDefined()
    await fill(w, { 'edit-name': '  ', 'edit-date': '9999-12-31', 'edit-target': '5.555' })
    await form.trigger('submit')
    await flushPromises()
    expect(
      ['edit-name', 'edit-date', 'edit-target', 'edit-current'].map(
        (f) => w.find(`[data-test="${f}-error"]`).exists() && w.get(`[data-test="${f}-error"]`).text(),
      ),
    ).toEqual([BLANK_TEXTS.name, DATE_RANGE_TEXT, AMOUNT_CENTS_TEXT, false])
    expect(core.commands()).not.toContain('update_goal')
    await fill(w, { 'edit-name': 'Trip', 'edit-date': '2027-07-01', 'edit-target': '1000' })
    await form.trigger('submit')
    await flushPromises()
    expect(core.calls.find((c) => c.command === 'update_goal')!.args.request).toMatchObject({
      name: 'Trip',
      current_amount: '10.125',
      target_date: '2027-07-01',
    })
  })
})

describe('a scheduled transaction', () => {
  it('is not added with a start no budget means', async () => {
    core.on('get_recurring', () => [])
    core.on('get_savings_summary', () => ({ total_monthly_savings: '0', total_yearly_savings: '0', cancelled: [] }))
    core.on('get_cancelled_subscriptions', () => [])
    const w = mount(RecurringView, { global: { stubs: { RouterLink: { template: '<a><slot /></a>' } } } })
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await fill(w, {
      'add-description': 'Phone plan',
      'add-amount': '45',
      'add-account': 'a1',
      'add-start': '0001-01-01',
    })
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-test="form-error"]').text()).toBe(DATE_RANGE_TEXT)
    expect(core.commands()).not.toContain('create_recurring')
  })
})
