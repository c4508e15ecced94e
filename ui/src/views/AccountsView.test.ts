import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeCore, refusal, type FakeCore } from '../testing/fakeCore'
import AccountsView from './AccountsView.vue'

let core: FakeCore
const acct = (id: string, name: string, account_type: string, balance: string, currency = 'USD') => ({
  id,
  name,
  account_type,
  balance,
  starting_balance: balance,
  currency,
  is_active: true,
  row_version: 1,
})
beforeEach(() => {
  setActivePinia(createPinia())
  core = installFakeCore()
  core.on('get_accounts', () => [
    acct('c', 'Checking', 'checking', '500.00'),
    acct('k', 'Card', 'credit_card', '-200.00'),
    acct('e', 'Euro', 'savings', '100', 'EUR'),
  ])
  core.on('get_categories', () => [])
})
afterEach(() => {
  document.body.innerHTML = ''
  delete (window as any).__VK_IPC__
})

describe('AccountsView', () => {
  it("shows each card in its currency and the net worth with each balance's sign", async () => {
    const w = mount(AccountsView)
    await flushPromises()
    expect(w.findAll('[data-test="account-balance"]').map((b) => b.text())).toEqual([
      '$500.00',
      '-$200.00',
      '€100.00 EUR',
    ])
    expect(w.get('[data-test="net-worth-total"]').text()).toBe('$400.00')
    expect(w.get('[data-test="net-worth-liabilities"]').text()).toBe('Liabilities: -$200.00')
  })

  it('Add Account says why it refuses a name of spaces or an amount it cannot keep, and sends the cents it can', async () => {
    core.on('create_account', ({ request }) =>
      acct('n', (request as any).name, 'checking', String((request as any).balance)),
    )
    const w = mount(AccountsView)
    await flushPromises()
    await w.get('[data-test="add-account-open"]').trigger('click')
    const submit = async (name: string, balance: string) => {
      await w.get('[data-test="add-name"]').setValue(name)
      await w.get('[data-test="add-balance"]').setValue(balance)
      await w.get('[data-test="add-account-dialog"] form').trigger('submit')
      await flushPromises()
    }
    await submit('   ', '10')
    expect(w.get('[data-test="add-name-error"]').text()).toBe('Enter a name: a name of only spaces cannot be saved.')
    await submit('Jar', '12345678901234567890')
    expect(w.find('[data-test="add-name-error"]').exists()).toBe(false)
    expect(w.get('[data-test="add-balance-error"]').text()).toMatch(
      /^This amount is outside the range of money amounts/,
    )
    expect(w.get('[data-test="add-balance"]').attributes('aria-invalid')).toBe('true')
    expect(core.commands()).not.toContain('create_account')
    await submit('Jar', '1234.99')
    expect(core.calls.find((c) => c.command === 'create_account')!.args.request).toMatchObject({
      name: 'Jar',
      balance: 1234.99,
    })
    expect(w.find('[data-test="add-account-dialog"]').exists()).toBe(false)
  })

  it('reconciling stops at a stale refusal, keeps the ticks and finishes after a reload', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const rows = [
      {
        id: 't1',
        account_id: 'c',
        transaction_type: 'expense',
        amount: '10',
        date: '2000-01-02',
        description: 'A',
        status: 'cleared',
        is_split: false,
        row_version: 1,
      },
      {
        id: 't2',
        account_id: 'c',
        transaction_type: 'expense',
        amount: '5',
        date: '2000-01-01',
        description: 'B',
        status: 'pending',
        is_split: false,
        row_version: 1,
      },
    ]
    core.on('get_transactions', () => rows.map((r) => ({ ...r })))
    let refuseOnce = true
    core.on('update_transaction', ({ request, expected_row_version }) => {
      const row = rows.find((r) => r.id === request.id)!
      if (request.id === 't2' && refuseOnce) {
        refuseOnce = false
        row.row_version = 2
        return refusal('stale', 'This transaction was changed by someone else.', {
          record: 'transaction',
          expected: expected_row_version,
          actual: 2,
        })
      }
      Object.assign(row, request, { row_version: row.row_version + 1 })
      return row
    })
    window.confirm = vi.fn(() => true)
    const w = mount(AccountsView, { attachTo: document.body })
    await flushPromises()
    await w.findAll('[data-test="account-reconcile"]')[0].trigger('click')
    await flushPromises()
    await w.findAll('[data-test="reconcile-row"]')[1].trigger('click') // B: pending → cleared
    await w.get('[data-test="reconcile-finish"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-test="reconcile-refusal"]').text()).toContain(
      'This transaction was changed by someone else. Reconciliation stopped there. Reload the transactions to see the change, then finish again: your ticks are kept, and anything already reconciled stays reconciled.',
    )
    expect(rows.map((r) => r.status)).toEqual(['reconciled', 'pending'])
    await w.get('[data-test="reconcile-reload"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-test="reconcile-refusal"]').exists()).toBe(false)
    await w.get('[data-test="reconcile-finish"]').trigger('click')
    await flushPromises()
    expect(rows.map((r) => r.status)).toEqual(['reconciled', 'reconciled'])
    expect(w.find('[data-test="reconcile-dialog"]').exists()).toBe(false)
    w.unmount()
  })
})
