import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../../testing/fakeCore'
import RecurringEditModal from './RecurringEditModal.vue'

let core: FakeCore
let stored: any
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  stored = {
    id: 'r1',
    account_id: 'a1',
    transaction_type: 'expense',
    amount: '15.9866',
    description: 'streamflix',
    category_id: 'food',
    payee: null,
    frequency: 'monthly',
    next_occurrence: '2027-01-05',
    end_date: null,
    row_version: 4,
  }
  core.on('get_accounts', () => [{ id: 'a1', name: 'Main', account_type: 'checking', balance: '0' }])
  core.on('get_categories', () => [
    { id: 'food', name: 'Food', category_type: 'expense', is_active: true },
    { id: 'pay', name: 'Pay', category_type: 'income', is_active: true },
  ])
  core.on('get_recurring_by_id', () => stored)
  core.on('update_recurring', ({ request }) => {
    const next = { ...stored, ...request }
    if (next.end_date && next.end_date < next.next_occurrence) {
      return refusal(
        'invalid',
        'The next due date is after the end date, so nothing would ever be due. Move the end date later, or clear it.',
      )
    }
    stored = { ...next, row_version: stored.row_version + 1 }
    return stored
  })
})
afterEach(() => delete (window as any).__VK_IPC__)

const updates = () => core.calls.filter((c) => c.command === 'update_recurring').map((c) => c.args)

describe('RecurringEditModal', () => {
  it('shows a refused end date, then "No end date" saves the item cleared', async () => {
    const w = mount(RecurringEditModal, { props: { recurringId: 'r1' } })
    await flushPromises()
    await w.get('[data-test="re-end"]').setValue('2000-01-01')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-test="save-refusal"]').text()).toContain('The next due date is after the end date')
    await w.get('[data-test="re-no-end"]').trigger('click')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(
      updates().map((u) => [u.request.end_date, u.request.amount, 'day_of_month' in u.request, u.expected_row_version]),
    ).toEqual([
      ['2000-01-01', '15.99', false, 4],
      [null, '15.99', false, 4],
    ])
    expect(w.emitted('saved')![0][0]).toMatchObject({ end_date: null, row_version: 5 })
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('keeps an expense category listed after switching to income', async () => {
    const w = mount(RecurringEditModal, { props: { recurringId: 'r1' } })
    await flushPromises()
    await w.get('[data-test="re-type"]').setValue('income')
    expect(
      w
        .get('[data-test="re-category"]')
        .findAll('option')
        .map((o) => o.text()),
    ).toEqual(['Uncategorized', 'Food', 'Pay'])
  })

  it('says so when the item is gone', async () => {
    core.on('get_recurring_by_id', () => refusal('internal', 'Record not found'))
    const w = mount(RecurringEditModal, { props: { recurringId: 'gone' } })
    await flushPromises()
    expect(w.get('[data-test="recurring-missing"]').text()).toBe(
      'This scheduled transaction could not be found. It may have been deleted.',
    )
  })
})
