import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, type FakeCore } from '../testing/fakeCore'
import TransactionsView from './TransactionsView.vue'

let core: FakeCore
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_accounts', () => [{ id: 'a1', name: 'Main', account_type: 'checking', balance: '0' }])
  core.on('get_categories', () => [])
  core.on('get_transactions', () =>
    Array.from({ length: 550 }, (_, i) => ({
      id: `t${i}`,
      account_id: 'a1',
      transaction_type: 'expense',
      amount: '1.00',
      date: `2026-01-${String((i % 28) + 1).padStart(2, '0')}`,
      description: `Row ${i}`,
      status: 'cleared',
      is_split: false,
      row_version: 1,
    })),
  )
  window.scrollTo = vi.fn() as any
})
afterEach(() => delete (window as any).__VK_IPC__)

const pagerText = (w: ReturnType<typeof mount>) =>
  w
    .get('[data-test="pager"]')
    .findAll('button, span')
    .map((e) => e.text())

// Until two frames have been drawn.
const painted = async () => {
  for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(() => r(null)))
  await flushPromises()
}

describe('TransactionsView', () => {
  it('draws only the current page, on opening its rows in view first, and lays the pager out around it', async () => {
    const w = mount(TransactionsView)
    await flushPromises()
    const rowIds = () => w.findAll('[data-test="transaction-row"]').map((r) => r.attributes('data-id'))
    const inView = Math.ceil(window.innerHeight / 60)
    expect(inView).toBeLessThan(50)
    const first = rowIds()
    expect(first).toHaveLength(inView)
    expect(w.get('[data-test="showing"]').text()).toBe('Showing 1 - 50 of 550 transactions')
    await painted()
    expect(rowIds()).toHaveLength(50)
    expect(rowIds().slice(0, inView)).toEqual(first)
    expect(w.get('[data-test="showing"]').text()).toBe('Showing 1 - 50 of 550 transactions')
    const button = (label: string) =>
      w
        .get('[data-test="pager"]')
        .findAll('button')
        .find((b) => b.text() === label)!
    await button('11').trigger('click')
    expect(pagerText(w)).toEqual(['Previous', '1', '...', '10', '11', 'Next'])
    // Another page is drawn whole at once: the pager stays where it was.
    expect(rowIds()).toHaveLength(50)
    expect(rowIds()).not.toContain(first[0])
    await button('10').trigger('click')
    await button('9').trigger('click')
    await button('8').trigger('click')
    await button('7').trigger('click')
    await button('6').trigger('click')
    expect(pagerText(w)).toEqual(['Previous', '1', '...', '5', '6', '7', '...', '11', 'Next'])
    expect(w.get('[data-test="showing"]').text()).toBe('Showing 251 - 300 of 550 transactions')
    await w.get('[data-test="page-size"]').setValue('200')
    expect(pagerText(w)).toEqual(['Previous', '1', '2', '3', 'Next'])
    expect(w.get('[data-test="showing"]').text()).toBe('Showing 1 - 200 of 550 transactions')
  })

  it('an add with "Uncategorized" sends no category', async () => {
    core.on('create_transaction', ({ request }) => ({
      ...request,
      id: 'new',
      status: 'cleared',
      is_split: false,
      row_version: 1,
    }))
    const w = mount(TransactionsView)
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await w.get('[data-test="add-amount"]').setValue('9.5')
    await w.get('[data-test="add-description"]').setValue('Bus')
    await w.get('[data-test="add-dialog"] form').trigger('submit')
    await flushPromises()
    const request = core.calls.find((c) => c.command === 'create_transaction')!.args.request
    expect(request).toEqual({
      account_id: 'a1',
      transaction_type: 'expense',
      amount: 9.5,
      date: expect.stringMatching(/^\d{4}-\d\d-\d\d$/),
      description: 'Bus',
    })
    expect(w.find('[data-test="add-dialog"]').exists()).toBe(false)
  })

  it('a failed unsplit says "Failed to unsplit transaction." and reloads the list', async () => {
    core.on('get_transactions', () => [
      {
        id: 'p',
        account_id: 'a1',
        transaction_type: 'expense',
        amount: '9.00',
        date: '2026-01-02',
        description: 'Shop',
        status: 'cleared',
        is_split: true,
        row_version: 2,
      },
      {
        id: 'c',
        account_id: 'a1',
        transaction_type: 'expense',
        amount: '9.00',
        date: '2026-01-02',
        description: 'Shop',
        status: 'cleared',
        is_split: false,
        parent_transaction_id: 'p',
        row_version: 1,
      },
    ])
    core.on('update_transaction', () => {
      throw new Error('locked')
    })
    vi.spyOn(window, 'confirm').mockReturnValue(true)
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = mount(TransactionsView)
    await flushPromises()
    const loads = core.commands().filter((c) => c === 'get_transactions').length
    await w.get('[data-test="row-unsplit"]').trigger('click')
    await flushPromises()
    expect(window.confirm).toHaveBeenCalledWith('This will remove the split and delete all split parts. Continue?')
    expect(alert.mock.calls).toEqual([['Failed to unsplit transaction.']])
    // The list is read again; the parts go with the mark, never one by one.
    expect(core.commands().filter((c) => c === 'get_transactions').length).toBe(loads + 1)
    expect(core.commands()).not.toContain('delete_transaction')
  })

  it('a Transfer asks for the account it goes to and is made as a pair, never as one row', async () => {
    core.on('get_accounts', () => [
      { id: 'a1', name: 'Main', account_type: 'checking', balance: '0' },
      { id: 'a2', name: 'Savings', account_type: 'savings', balance: '0' },
    ])
    core.on('create_transfer', () => ({ from_transaction_id: 'o', to_transaction_id: 'i', transfer_pair_id: 'p' }))
    const w = mount(TransactionsView)
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await w.get('[data-test="add-type"]').setValue('transfer')
    await flushPromises()
    expect(
      w
        .get('[data-test="add-to-account"]')
        .findAll('option')
        .map((o) => o.text()),
    ).toEqual(['Savings'])
    expect(w.find('[data-test="add-category"]').exists()).toBe(false)
    await w.get('[data-test="add-amount"]').setValue('100')
    await w.get('[data-test="add-description"]').setValue('Rainy day')
    await w.get('[data-test="add-dialog"] form').trigger('submit')
    await flushPromises()
    expect(core.commands()).not.toContain('create_transaction')
    expect(core.calls.find((c) => c.command === 'create_transfer')!.args.request).toEqual({
      from_account_id: 'a1',
      to_account_id: 'a2',
      amount: 100,
      date: expect.stringMatching(/^\d{4}-\d\d-\d\d$/),
      description: 'Rainy day',
    })
    // Both balances and both rows are read again.
    expect(core.commands().filter((c) => c === 'get_accounts' || c === 'get_transactions')).toHaveLength(4)
    expect(w.find('[data-test="add-dialog"]').exists()).toBe(false)
  })

  it('with one account a Transfer says why it cannot be made and sends nothing', async () => {
    const w = mount(TransactionsView)
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await w.get('[data-test="add-type"]').setValue('transfer')
    await w.get('[data-test="add-amount"]').setValue('100')
    await w.get('[data-test="add-description"]').setValue('Nowhere')
    await w.get('[data-test="add-dialog"] form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-test="add-error"]').text()).toBe(
      'A transfer needs a second account to go to: add one on the Accounts screen.',
    )
    expect(core.commands().filter((c) => c.startsWith('create_'))).toEqual([])
  })

  it('refuses an amount it cannot keep exactly, with the range text', async () => {
    const w = mount(TransactionsView)
    await flushPromises()
    await w.get('[data-test="add-open"]').trigger('click')
    await w.get('[data-test="add-amount"]').setValue('12345678901234567890')
    await w.get('[data-test="add-description"]').setValue('Huge')
    await w.get('[data-test="add-dialog"] form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-test="add-amount-error"]').text()).toMatch(/^This amount is outside the range of money amounts/)
    expect(core.commands()).not.toContain('create_transaction')
  })
  it('shows why the listing could not be loaded in place of the list, never an empty list', async () => {
    const sentence = 'The connection failed: a message of 276824064 bytes exceeds the 268435456 byte limit'
    core.on('get_transactions', () => {
      throw new Error(sentence)
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = mount(TransactionsView)
    await flushPromises()
    expect(w.get('[data-test="load-error"]').text()).toBe(`The transactions could not be loaded.${sentence}`)
    expect(w.find('[data-test="empty-list"]').exists()).toBe(false)
  })
})
