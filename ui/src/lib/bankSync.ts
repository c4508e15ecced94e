// One sync of the bank-data bridge into the mapped local accounts.
import type { CreateTransactionRequest } from '../api/types'
import { externalId, toCreateRequest, type AccountSet, type BridgeTransaction, type SimplefinConfig } from './simplefin'

export const unreadableSkipped = (n: number) => `${n} transactions could not be read and were skipped.`

export interface SyncResult {
  accountsFound: number
  transactionsImported: number
  transactionsSkipped: number
  // Transactions of the reply that could not be read (no amount, time or
  // description one can use), skipped and named in `errors`.
  transactionsUnreadable: number
  errors: string[]
  // True when every mapped account was gone through; only then is the
  // last-sync time moved.
  finished: boolean
}

export interface SyncDeps {
  fetchSet(): Promise<AccountSet>
  importOne(request: CreateTransactionRequest, externalId: string): Promise<{ imported: boolean }>
  progress(text: string): void
}

function messageOf(e: unknown): string | undefined {
  if (e instanceof Error) return e.message || undefined
  if (typeof e === 'string') return e || undefined
  return undefined
}

// Transactions are imported one after another, each duplicate check
// finished before the next is looked at, so two bridge rows that duplicate
// each other within one run are caught. A failing transaction is counted
// and the run goes on.
export async function syncAccounts(config: SimplefinConfig, deps: SyncDeps): Promise<SyncResult> {
  const result: SyncResult = {
    accountsFound: 0,
    transactionsImported: 0,
    transactionsSkipped: 0,
    transactionsUnreadable: 0,
    errors: [],
    finished: false,
  }
  deps.progress('Connecting to SimpleFIN...')
  let set: AccountSet
  try {
    set = await deps.fetchSet()
  } catch (e) {
    // A reply that is not an account set fails without a text of its own.
    result.errors.push(messageOf(e) ?? 'Failed to fetch from SimpleFIN')
    return result
  }
  for (const text of set.errors ?? []) result.errors.push(String(text))
  const accounts = set.accounts ?? []
  result.accountsFound = accounts.length
  if (accounts.length === 0) {
    result.errors.push('No accounts found in SimpleFIN')
    return result
  }
  const target = new Map(config.accountMappings.map((m) => [m.simplefinAccountId, m.vornkettleAccountId]))
  for (const account of accounts) {
    const localId = target.get(account.id)
    if (!localId) continue
    deps.progress(`Syncing ${account.name}...`)
    for (const item of (account.transactions ?? []) as unknown[]) {
      const t = item as BridgeTransaction
      if (typeof item === 'object' && item !== null && t.pending) {
        result.transactionsSkipped++
        continue
      }
      const request = toCreateRequest(item, localId)
      if (!request) {
        result.transactionsUnreadable++
        continue
      }
      try {
        const answer = await deps.importOne(request, externalId(t))
        if (answer.imported) result.transactionsImported++
        else result.transactionsSkipped++
      } catch (e) {
        result.errors.push(`Failed to import transaction "${t.description}": ${messageOf(e) ?? 'Unknown error'}`)
      }
    }
  }
  if (result.transactionsUnreadable > 0) result.errors.push(unreadableSkipped(result.transactionsUnreadable))
  result.finished = true
  return result
}

export function syncMessage(r: SyncResult): { success?: string; error?: string } {
  if (r.errors.length === 0)
    return {
      success: `Sync complete! Imported ${r.transactionsImported} transactions, skipped ${r.transactionsSkipped} duplicates.`,
    }
  return {
    error: `Sync completed with ${r.errors.length} error(s). Imported ${r.transactionsImported}, skipped ${r.transactionsSkipped}.`,
  }
}
