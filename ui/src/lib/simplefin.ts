// The bank-data client: reads a SimpleFIN bridge's account set over HTTPS
// and turns its posted transactions into create requests.
//
// The access URL carries a password. It is taken apart here and never
// written to the console, shown again or stored in the settings row; at
// rest it lives in the system keychain (see the bank-access commands).
import type { CreateTransactionRequest } from '../api/types'
import { httpFetch, type HttpResponse } from './http'
import { Decimal, parseMoney } from './money'

export const CONFIG_KEY = 'simplefin_config'
// What `accessUrl` holds in the settings row while the URL itself is kept
// in the keychain.
export const KEYCHAIN_MARKER = 'keychain'
export const BRIDGE_SITE = 'https://beta-bridge.simplefin.org'

export interface AccountMapping {
  simplefinAccountId: string
  simplefinAccountName: string
  simplefinInstitution: string
  vornkettleAccountId: string | null
}

export interface SimplefinConfig {
  accessUrl: string | null
  lastSync: string | null
  autoSync: boolean
  syncInterval: string
  accountMappings: AccountMapping[]
}

export function defaultConfig(): SimplefinConfig {
  return { accessUrl: null, lastSync: null, autoSync: false, syncInterval: 'manual', accountMappings: [] }
}

// A missing or unreadable row gives the defaults.
export function readConfig(text: string | null): SimplefinConfig {
  if (!text) return defaultConfig()
  try {
    const parsed = JSON.parse(text)
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return defaultConfig()
    const config = { ...defaultConfig(), ...parsed }
    if (!Array.isArray(config.accountMappings)) config.accountMappings = []
    return config
  } catch {
    console.error('Failed to load SimpleFIN config:', 'the stored configuration is not valid JSON')
    return defaultConfig()
  }
}

// A URL in `accessUrl` that is not the marker was stored in the clear by an
// earlier version and must be moved to the keychain.
export function clearUrlIn(config: SimplefinConfig): string | null {
  const u = config.accessUrl
  return typeof u === 'string' && u !== '' && u !== KEYCHAIN_MARKER ? u : null
}

export class SimplefinError extends Error {}

// A reply that is not an account set. It carries no text of its own, so
// each screen shows its own failure sentence for it.
export class MalformedReply extends SimplefinError {
  constructor() {
    super('')
  }
}

export const INVALID_URL = 'Invalid SimpleFIN access URL. Please check the URL and try again.'
export const CONNECT_FAILED = 'Failed to connect to SimpleFIN. Please check your internet connection.'

export interface AccessParts {
  base: string
  username: string
  password: string
}

export function parseAccessUrl(accessUrl: string): AccessParts {
  let url: URL
  try {
    url = new URL(accessUrl)
  } catch (e) {
    // The message of a parse failure may quote the URL; only its kind is logged.
    console.error('Invalid SimpleFIN access URL:', e instanceof Error ? e.name : 'parse error')
    throw new SimplefinError(INVALID_URL)
  }
  if (!url.username) {
    console.error('Invalid SimpleFIN access URL:', 'no user name')
    throw new SimplefinError(INVALID_URL)
  }
  const username = decodeURIComponent(url.username)
  const password = decodeURIComponent(url.password)
  url.username = ''
  url.password = ''
  return { base: url.toString(), username, password }
}

// The base address and "accounts" with exactly one "/" between them.
export function accountsUrl(base: string): string {
  return `${base.replace(/\/+$/, '')}/accounts`
}

export function basicAuth(username: string, password: string): string {
  const bytes = new TextEncoder().encode(`${username}:${password}`)
  let binary = ''
  for (const b of bytes) binary += String.fromCharCode(b)
  return `Basic ${btoa(binary)}`
}

// The failure of a reply outside 200-299, or null for a success.
export function statusFailure(status: number, statusText: string): string | null {
  if (status >= 200 && status <= 299) return null
  if (status === 401)
    return `SimpleFIN authentication failed. Your access URL may have expired. Please get a new one from ${BRIDGE_SITE}.`
  if (status === 403) return `SimpleFIN access denied. Please check your subscription status at ${BRIDGE_SITE}.`
  return `SimpleFIN request failed: ${status} ${statusText}`
}

export interface BridgeTransaction {
  id: string
  posted: number
  amount: string
  description: string
  payee?: string
  memo?: string
  pending?: boolean
}

export interface BridgeAccount {
  id: string
  name: string
  org?: { name?: string }
  transactions?: BridgeTransaction[]
}

export interface AccountSet {
  errors?: string[]
  accounts?: BridgeAccount[]
}

export type Fetcher = (request: {
  method: string
  url: string
  headers: Record<string, string>
}) => Promise<HttpResponse>

export async function fetchAccountSet(accessUrl: string, fetcher: Fetcher = httpFetch): Promise<AccountSet> {
  const { base, username, password } = parseAccessUrl(accessUrl)
  let reply: HttpResponse
  try {
    reply = await fetcher({
      method: 'GET',
      url: accountsUrl(base),
      headers: { Authorization: basicAuth(username, password), Accept: 'application/json' },
    })
  } catch (e) {
    console.error('SimpleFIN request failed:', e)
    throw new SimplefinError(CONNECT_FAILED)
  }
  const failure = statusFailure(reply.status, reply.statusText ?? '')
  if (failure) throw new SimplefinError(failure)
  let body: unknown
  try {
    body = reply.json<unknown>()
  } catch {
    console.error('SimpleFIN reply is not JSON')
    throw new MalformedReply()
  }
  return readAccountSet(body)
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const isListOrNone = (v: unknown) => v === undefined || v === null || Array.isArray(v)

// The reply as an account set: an object whose `errors`, `accounts` and
// each account's `transactions` are lists where present, every account an
// object with an id. The transactions themselves are read one by one in a
// sync (toCreateRequest), so that one unreadable row costs only itself.
export function readAccountSet(body: unknown): AccountSet {
  const fits =
    isRecord(body) &&
    isListOrNone(body.errors) &&
    isListOrNone(body.accounts) &&
    ((body.accounts as unknown[] | null | undefined) ?? []).every(
      (a) => isRecord(a) && (typeof a.id === 'string' || typeof a.id === 'number') && isListOrNone(a.transactions),
    )
  if (!fits) {
    console.error('SimpleFIN reply is not an account set')
    throw new MalformedReply()
  }
  return body as AccountSet
}

export function freshMappings(set: AccountSet): AccountMapping[] {
  return (set.accounts ?? []).map((a) => ({
    simplefinAccountId: a.id,
    simplefinAccountName: a.name,
    simplefinInstitution: a.org?.name ?? 'Unknown',
    vornkettleAccountId: null,
  }))
}

export function externalId(t: BridgeTransaction): string {
  return `simplefin:${t.id}`
}

const DECIMAL_TEXT = /^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$/

// A signed decimal amount, or null for anything else ("n/a", null, "").
function bridgeAmount(value: unknown): Decimal | null {
  if (typeof value === 'number') return Number.isFinite(value) ? new Decimal(value) : null
  if (typeof value === 'string' && DECIMAL_TEXT.test(value)) return parseMoney(value)
  return null
}

// The UTC calendar day of a UNIX time in seconds, or null.
function bridgeDay(value: unknown): string | null {
  const seconds =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN
  const day = new Date(seconds * 1000)
  return Number.isFinite(seconds) && !Number.isNaN(day.getTime()) ? day.toISOString().slice(0, 10) : null
}

// Whether a bridge transaction can be read at all: an object with an id, a
// readable amount and posting time, and a description.
export function isReadable(t: unknown): t is BridgeTransaction {
  return (
    isRecord(t) &&
    (typeof t.id === 'string' || typeof t.id === 'number') &&
    bridgeAmount(t.amount) !== null &&
    bridgeDay(t.posted) !== null &&
    typeof t.description === 'string'
  )
}

// The create request of one posted bridge transaction, or null when it
// cannot be read: an amount that is not a number must never become a 0.00
// income.
export function toCreateRequest(t: unknown, accountId: string): CreateTransactionRequest | null {
  if (!isReadable(t)) return null
  const amount = bridgeAmount(t.amount) as Decimal
  return {
    account_id: accountId,
    transaction_type: amount.lt(0) ? 'expense' : 'income',
    amount: amount.abs().toFixed(2),
    date: bridgeDay(t.posted) as string,
    description: t.description,
    payee: t.payee,
    notes: t.memo ? `[SimpleFIN] ${t.memo}` : '[SimpleFIN Import]',
    status: 'cleared',
  }
}

// The first five errors, and how many more there are.
export function errorSummary(errors: readonly string[]): { shown: string[]; more: string | null } {
  return { shown: errors.slice(0, 5), more: errors.length > 5 ? `...and ${errors.length - 5} more` : null }
}
