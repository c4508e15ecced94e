import { describe, expect, it, vi } from 'vitest'
import { syncAccounts, syncMessage } from './bankSync'
import {
  accountsUrl,
  clearUrlIn,
  CONNECT_FAILED,
  defaultConfig,
  errorSummary,
  fetchAccountSet,
  INVALID_URL,
  KEYCHAIN_MARKER,
  parseAccessUrl,
  readConfig,
  statusFailure,
  toCreateRequest,
} from './simplefin'
import type { HttpResponse } from './http'
import type { CreateTransactionRequest } from '../api/types'

const reply = (status: number, body: unknown, statusText = ''): HttpResponse => ({
  status,
  statusText,
  url: '',
  headers: [],
  text: () => JSON.stringify(body),
  json: <T>() => body as T,
})

describe('the access URL', () => {
  it('is taken apart into a base without credentials and one "/" before accounts', () => {
    for (const url of [
      'https://user:pa%3Ass@bridge.example/simplefin',
      'https://user:pa%3Ass@bridge.example/simplefin/',
    ]) {
      const parts = parseAccessUrl(url)
      expect(parts).toMatchObject({ username: 'user', password: 'pa:ss' })
      expect(accountsUrl(parts.base)).toBe('https://bridge.example/simplefin/accounts')
    }
  })

  it('without a user name is refused and nothing is sent', async () => {
    const fetcher = vi.fn()
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(fetchAccountSet('https://bridge.example/simplefin', fetcher)).rejects.toThrow(INVALID_URL)
    await expect(fetchAccountSet('not a url with secret', fetcher)).rejects.toThrow(INVALID_URL)
    expect(fetcher).not.toHaveBeenCalled()
    // Nothing of the URL reaches the console.
    expect(JSON.stringify(log.mock.calls)).not.toContain('secret')
    log.mockRestore()
  })

  it('is sent as Basic authentication and Accept JSON', async () => {
    const fetcher = vi.fn().mockResolvedValue(reply(200, { accounts: [] }))
    await fetchAccountSet('https://me:pw@bridge.example/x', fetcher)
    expect(fetcher).toHaveBeenCalledWith({
      method: 'GET',
      url: 'https://bridge.example/x/accounts',
      headers: { Authorization: `Basic ${btoa('me:pw')}`, Accept: 'application/json' },
    })
  })

  it('a URL stored in the clear is found for moving; the marker is not', () => {
    expect(clearUrlIn({ ...defaultConfig(), accessUrl: 'https://a:b@h/' })).toBe('https://a:b@h/')
    expect(clearUrlIn({ ...defaultConfig(), accessUrl: KEYCHAIN_MARKER })).toBeNull()
    expect(clearUrlIn(readConfig('{broken'))).toBeNull()
  })
})

describe('reply statuses', () => {
  it.each([
    [200, 'OK', null],
    [
      401,
      'Unauthorized',
      'SimpleFIN authentication failed. Your access URL may have expired. Please get a new one from https://beta-bridge.simplefin.org.',
    ],
    [
      403,
      'Forbidden',
      'SimpleFIN access denied. Please check your subscription status at https://beta-bridge.simplefin.org.',
    ],
    [500, 'Internal Server Error', 'SimpleFIN request failed: 500 Internal Server Error'],
  ])('%i', (status, text, expected) => expect(statusFailure(status, text)).toBe(expected))

  it('a transport failure is reported in words', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(fetchAccountSet('https://a:b@h/', () => Promise.reject('scope refused'))).rejects.toThrow(
      CONNECT_FAILED,
    )
  })
})

describe('conversion', () => {
  it('-45.678 with an empty memo becomes an expense of 45.68', () => {
    const request = toCreateRequest(
      { id: 't1', posted: 1767225600 + 3600, amount: '-45.678', description: 'Coffee', payee: 'Cafe', memo: '' },
      'acc-1',
    )
    expect(request).toEqual({
      account_id: 'acc-1',
      transaction_type: 'expense',
      amount: '45.68',
      date: '2026-01-01',
      description: 'Coffee',
      payee: 'Cafe',
      notes: '[SimpleFIN Import]',
      status: 'cleared',
    })
    const income = toCreateRequest({ id: 't2', posted: 0, amount: '12', description: 'Pay', memo: 'Salary' }, 'a')
    expect(income).toMatchObject({
      transaction_type: 'income',
      amount: '12.00',
      date: '1970-01-01',
      notes: '[SimpleFIN] Salary',
    })
  })
})

describe('a sync', () => {
  const config = {
    ...defaultConfig(),
    accessUrl: KEYCHAIN_MARKER,
    accountMappings: [
      {
        simplefinAccountId: 'A',
        simplefinAccountName: 'Checking',
        simplefinInstitution: 'Bank',
        vornkettleAccountId: 'local-1',
      },
      {
        simplefinAccountId: 'B',
        simplefinAccountName: 'Card',
        simplefinInstitution: 'Bank',
        vornkettleAccountId: null,
      },
    ],
  }
  const tx = (id: string, extra = {}) => ({
    id,
    posted: 1767225600,
    amount: '-1.00',
    description: `row ${id}`,
    ...extra,
  })

  it('skips pending rows and unmapped accounts, counts duplicates, and goes on after a failing row', async () => {
    const importOne = vi.fn(async (_r: unknown, id: string) => {
      if (id === 'simplefin:3') throw new Error('disk full')
      return { imported: id !== 'simplefin:2' }
    })
    const result = await syncAccounts(config, {
      fetchSet: async () => ({
        errors: ['Bank A needs attention'],
        accounts: [
          { id: 'A', name: 'Checking', transactions: [tx('1'), tx('p', { pending: true }), tx('2'), tx('3'), tx('4')] },
          { id: 'B', name: 'Card', transactions: [tx('9')] },
        ],
      }),
      importOne,
      progress: () => {},
    })
    expect(importOne.mock.calls.map((c) => c[1])).toEqual(['simplefin:1', 'simplefin:2', 'simplefin:3', 'simplefin:4'])
    expect(result).toEqual({
      accountsFound: 2,
      transactionsImported: 2,
      transactionsSkipped: 2,
      transactionsUnreadable: 0,
      finished: true,
      errors: ['Bank A needs attention', 'Failed to import transaction "row 3": disk full'],
    })
    expect(syncMessage(result)).toEqual({ error: 'Sync completed with 2 error(s). Imported 2, skipped 2.' })
  })

  it('a failed fetch or an empty account set ends the run unfinished', async () => {
    const failed = await syncAccounts(config, {
      fetchSet: () => Promise.reject(new Error('')),
      importOne: vi.fn(),
      progress: () => {},
    })
    expect(failed).toMatchObject({ finished: false, errors: ['Failed to fetch from SimpleFIN'] })
    const empty = await syncAccounts(config, {
      fetchSet: async () => ({ accounts: [] }),
      importOne: vi.fn(),
      progress: () => {},
    })
    expect(empty).toMatchObject({ finished: false, errors: ['No accounts found in SimpleFIN'] })
  })

  it('skips and counts transactions it cannot read, and never books them', async () => {
    const importOne = vi.fn<(r: CreateTransactionRequest, id: string) => Promise<{ imported: boolean }>>(async () => ({
      imported: true,
    }))
    const unreadable = [
      tx('n/a', { amount: 'n/a' }),
      tx('null', { amount: null }),
      tx('none', { amount: undefined }),
      tx('empty', { amount: '' }),
      tx('hex', { amount: '0x10' }),
      tx('when', { posted: 'n/a' }),
      tx('far', { posted: 1e300 }),
      tx('nameless', { description: null }),
      tx('', { id: undefined }),
      null,
      'row',
    ]
    const result = await syncAccounts(config, {
      fetchSet: async () => ({
        accounts: [
          { id: 'A', name: 'Checking', transactions: [tx('1'), ...unreadable, tx('2', { amount: -2.5 })] as never },
        ],
      }),
      importOne,
      progress: () => {},
    })
    expect(importOne.mock.calls.map((c) => [c[1], c[0].transaction_type, c[0].amount])).toEqual([
      ['simplefin:1', 'expense', '1.00'],
      ['simplefin:2', 'expense', '2.50'],
    ])
    expect(result).toMatchObject({
      transactionsImported: 2,
      transactionsSkipped: 0,
      transactionsUnreadable: 11,
      finished: true,
      errors: ['11 transactions could not be read and were skipped.'],
    })
    expect(syncMessage(result)).toEqual({ error: 'Sync completed with 1 error(s). Imported 2, skipped 0.' })
  })

  it.each([
    ['not JSON', '{"accounts": ['],
    ['a list', '[]'],
    ['a text', '"maintenance"'],
    ['accounts not a list', '{"accounts": {}}'],
    ['an account without an id', '{"accounts": [{"name": "x"}]}'],
    ['an account that is null', '{"accounts": [null]}'],
    ['transactions not a list', '{"accounts": [{"id": "A", "transactions": 5}]}'],
    ['errors not a list', '{"errors": "bad", "accounts": []}'],
  ])('a reply that is %s gets the failure sentence of the fetch', async (_what, body) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    const fetcher = async () => ({ ...reply(200, null), text: () => body, json: <T>() => JSON.parse(body) as T })
    const result = await syncAccounts(config, {
      fetchSet: () => fetchAccountSet('https://a:b@h/', fetcher),
      importOne: vi.fn(),
      progress: () => {},
    })
    expect(result).toMatchObject({
      finished: false,
      transactionsImported: 0,
      errors: ['Failed to fetch from SimpleFIN'],
    })
    log.mockRestore()
  })

  it('reports the first five errors and how many more', () => {
    const errors = ['1', '2', '3', '4', '5', '6', '7']
    expect(errorSummary(errors)).toEqual({ shown: ['1', '2', '3', '4', '5'], more: '...and 2 more' })
    expect(errorSummary(errors.slice(0, 5)).more).toBeNull()
    expect(
      syncMessage({
        accountsFound: 1,
        transactionsImported: 3,
        transactionsSkipped: 1,
        transactionsUnreadable: 0,
        errors: [],
        finished: true,
      }),
    ).toEqual({
      success: 'Sync complete! Imported 3 transactions, skipped 1 duplicates.',
    })
  })
})
