// One sync of the bank-data bridge into the mapped local accounts.
import {
  externalId, SimplefinError, toCreateRequest,
  type AccountSet, type SimplefinConfig,
} from './simplefin'

export interface SyncResult {
  accountsFound: number
  transactionsImported: number
  transactionsSkipped: number
  errors: string[]
  // True when every mapped account was gone through; only then is the
  // last-sync time moved.
  finished: boolean
}

export interface SyncDeps {
  fetchSet(): Promise<AccountSet>
  importOne(request: ReturnType<typeof toCreateRequest>, externalId: string): Promise<{ imported: boolean }>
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
  const result: SyncResult = { accountsFound: 0, transactionsImported: 0, transactionsSkipped: 0, errors: [], finished: false }
  deps.progress('Connecting to SimpleFIN...')
  let set: AccountSet
  try {
    set = await deps.fetchSet()
  } catch (e) {
    result.errors.push((e instanceof SimplefinError ? e.message : messageOf(e)) ?? 'Failed to fetch from SimpleFIN')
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
    for (const t of account.transactions ?? []) {
      if (t.pending) {
        result.transactionsSkipped++
        continue
      }
      try {
        const answer = await deps.importOne(toCreateRequest(t, localId), externalId(t))
        if (answer.imported) result.transactionsImported++
        else result.transactionsSkipped++
      } catch (e) {
        result.errors.push(`Failed to import transaction "${t.description}": ${messageOf(e) ?? 'Unknown error'}`)
      }
    }
  }
  result.finished = true
  return result
}

export function syncMessage(r: SyncResult): { success?: string; error?: string } {
  if (r.errors.length === 0)
    return { success: `Sync complete! Imported ${r.transactionsImported} transactions, skipped ${r.transactionsSkipped} duplicates.` }
  return {
    error: `Sync completed with ${r.errors.length} error(s). Imported ${r.transactionsImported}, skipped ${r.transactionsSkipped}.`,
  }
}
