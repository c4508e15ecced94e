import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeCore, type FakeCore } from '../testing/fakeCore'
import type { Transaction } from './types'
import { SplitError, splitTransaction, unsplitTransaction } from './splits'

// A tiny core holding transactions, whose create can be made to fail.
let core: FakeCore
let rows: Transaction[]
let failCreateAt: number
beforeEach(() => {
  core = installFakeCore()
  failCreateAt = -1
  rows = [{ id: 'p', account_id: 'a', transaction_type: 'expense', amount: '100.00', date: '2026-03-01', description: 'Shop', payee: 'Mart', status: 'cleared', is_split: false, row_version: 1 }]
  let made = 0
  core.on('get_transaction', ({ id }) => rows.find((t) => t.id === id))
  core.on('get_transactions', () => rows)
  core.on('update_transaction', ({ request }) => {
    const t = rows.find((r) => r.id === request.id)!
    Object.assign(t, request)
    return t
  })
  core.on('create_transaction', ({ request }) => {
    if (made++ === failCreateAt) throw new Error('disk full')
    const t = { ...request, id: `c${made}`, is_split: false, row_version: 1 }
    rows.push(t)
    return t
  })
  core.on('delete_transaction', ({ id }) => {
    rows = rows.filter((t) => t.id !== id)
    return { deleted: true }
  })
})
afterEach(() => delete (window as any).__VK_IPC__)

const plans = [{ amount: '60.00', category_id: 'food' }, { amount: '40.00', description: 'Soap' }]

describe('splitTransaction', () => {
  it('marks the parent and creates the parts from it', async () => {
    await splitTransaction('p', plans)
    expect(rows.find((t) => t.id === 'p')!.is_split).toBe(true)
    const parts = rows.filter((t) => t.parent_transaction_id === 'p')
    expect(parts.map((t) => [t.amount, t.category_id, t.description, t.payee, t.account_id, t.date])).toEqual([
      ['60.00', 'food', 'Shop', 'Mart', 'a', '2026-03-01'],
      ['40.00', undefined, 'Soap', 'Mart', 'a', '2026-03-01'],
    ])
    expect('category_id' in core.calls.filter((c) => c.command === 'create_transaction')[1].args.request).toBe(false)
  })

  it('a failure part-way deletes the parts of this run, then clears the mark', async () => {
    failCreateAt = 1
    await expect(splitTransaction('p', plans)).rejects.toThrow()
    expect(rows.map((t) => [t.id, t.is_split])).toEqual([['p', false]])
    expect(core.commands().slice(-2)).toEqual(['delete_transaction', 'update_transaction'])
  })

  it('a retry reuses a part left behind instead of creating it twice', async () => {
    rows.push({ ...rows[0], id: 'left', amount: '60.00', category_id: 'food', parent_transaction_id: 'p' })
    await splitTransaction('p', plans)
    expect(rows.filter((t) => t.parent_transaction_id === 'p').map((t) => t.id)).toEqual(['left', 'c1'])
  })
})

describe('unsplitTransaction', () => {
  it('deletes the parts and clears the mark', async () => {
    await splitTransaction('p', plans)
    await unsplitTransaction('p')
    expect(rows.map((t) => [t.id, t.is_split])).toEqual([['p', false]])
  })

  it('says how many parts remain when it stops', async () => {
    await splitTransaction('p', [...plans, { amount: '0.01' }])
    let deletes = 0
    core.on('delete_transaction', ({ id }) => {
      if (deletes++ === 1) throw new Error('locked')
      rows = rows.filter((t) => t.id !== id)
      return { deleted: true }
    })
    const e = await unsplitTransaction('p').catch((x) => x)
    expect(e).toBeInstanceOf(SplitError)
    expect(e.message).toBe('2 split parts remain.')
    expect(rows.find((t) => t.id === 'p')!.is_split).toBe(true)
  })
})
