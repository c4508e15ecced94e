// The command client: the interface's only road to the core.
//
// Every data operation goes through callOperation, which sends it to the
// core's router (boundary_invoke). A refusal becomes a BoundaryError; an
// operation the router does not know ("unknown_command") is one of the
// local commands outside the boundary: it runs directly when this computer
// works on its own budget, and is refused with a fixed sentence while joined
// to another computer's budget. callDirect bypasses the router.

import { writes, type ArgsOf, type CommandName, type ReplyOf } from '../api/commands'
import type * as T from '../api/types'
import type { Refusal, RoutedReply } from '../api/types'
import { invoke } from './ipc'

type Args = Record<string, unknown>

export class BoundaryError extends Error {
  readonly kind: Refusal['kind']
  readonly detail: Refusal

  constructor(reply: { error: Refusal; sentence: string }) {
    super(reply.sentence)
    this.name = 'BoundaryError'
    this.kind = reply.error.kind
    this.detail = reply.error
  }

  get isBusy(): boolean {
    return this.kind === 'busy'
  }
  get isStale(): boolean {
    return this.kind === 'stale'
  }
  get isMaintenance(): boolean {
    return this.kind === 'maintenance'
  }
  get isDenied(): boolean {
    return this.kind === 'denied'
  }
}

let joined = false

// Whether this computer is joined to another computer's budget; written only
// by the sharing store.
export function setJoined(value: boolean): void {
  joined = value
}

export function hostOnlySentence(command: string): string {
  return `"${command}" can only be done on the computer hosting this budget.`
}

// Whether a call may change the budget, as the core's command table says. A
// name the table does not list counts as a change, erring on that side.
function mayChange(command: string): boolean {
  return Object.prototype.hasOwnProperty.call(writes, command) ? writes[command as CommandName] : true
}

let changes = 0

// How many calls that may change the budget this page has sent or seen
// answered. A copy of what the core said, taken when the count was n, still
// holds while the count is n: a change sent while the copy's read was on its
// way counts once at its sending and once at its answer, so it never leaves a
// read that began before it looking current.
export function changeCount(): number {
  return changes
}

async function counted<T>(command: string, call: () => Promise<T>): Promise<T> {
  if (!mayChange(command)) return call()
  changes += 1
  try {
    return await call()
  } finally {
    changes += 1
  }
}

export function callDirect<T = unknown>(command: string, args?: Args): Promise<T> {
  return counted(command, () => invoke<T>(command, args ?? {}))
}

export async function callOperation<T = unknown>(command: string, args?: Args): Promise<T> {
  const reply = await counted(command, () => invoke<RoutedReply>('boundary_invoke', { command, args: args ?? null }))
  if (reply.status === 'ok') return (reply.value ?? null) as T
  const error = reply.error
  const sentence = reply.sentence ?? ''
  if (error.kind === 'unknown_command') {
    // Read now, when the refusal arrives: the flag may have changed meanwhile.
    if (joined) throw new BoundaryError({ error, sentence: hostOnlySentence(command) })
    return callDirect<T>(command, args ?? {})
  }
  throw new BoundaryError({ error, sentence })
}

// The arguments of an update: the expected version is left out (not null)
// when none is given.
export function updateArgs(request: unknown, expectedRowVersion?: number | null): Args {
  if (expectedRowVersion === undefined) return { request }
  return { request, expected_row_version: expectedRowVersion }
}

// Calls a command of the table in api/commands.ts through the router: the
// name must be one listed there and the arguments what it lists. A command
// without arguments is called with none.
export function call<K extends CommandName>(
  command: K,
  ...args: ArgsOf<K> extends NoArgs ? [] : [ArgsOf<K>]
): Promise<ReplyOf<K>> {
  return callOperation<ReplyOf<K>>(command, args[0] as Args | undefined)
}

// The same for a local command of this computer, past the router.
export function callLocal<K extends CommandName>(
  command: K,
  ...args: ArgsOf<K> extends NoArgs ? [] : [ArgsOf<K>]
): Promise<ReplyOf<K>> {
  return callDirect<ReplyOf<K>>(command, args[0] as Args | undefined)
}

type NoArgs = Record<string, never>
type Version = number | null | undefined

const update = <R>(request: R, expectedRowVersion?: Version) =>
  updateArgs(request, expectedRowVersion) as { request: R; expected_row_version?: number | null }

export const getDatabasePath = () => call('get_database_path')
export const getTransactionCount = () => call('get_transaction_count')
export const getAccounts = () => call('get_accounts')
export const getCategories = () => call('get_categories')
export const getBudgets = () => call('get_budgets')
export const getRecurring = () => call('get_recurring')
export const detectRecurringPatterns = () => call('detect_recurring_patterns')
export const getCancelledSubscriptions = () => call('get_cancelled_subscriptions')
export const getSavingsSummary = () => call('get_savings_summary')
export const getGoals = () => call('get_goals')
export const getCategoryRules = () => call('get_category_rules')
export const getUserCategoryRules = () => call('get_user_category_rules')
export const autoCategorizeTransactions = () => call('auto_categorize_transactions')
export const getEncryptionStatus = () => call('get_encryption_status')
export const lockEncryption = () => call('lock_encryption')
export const getDefaultBackupPath = () => call('get_default_backup_path')
export const listUsers = () => call('list_users')
export const listDevices = () => call('list_devices')
export const maintenanceStatus = () => call('maintenance_status')
export const maintenanceClose = () => call('maintenance_close')
export const maintenanceReopen = () => call('maintenance_reopen')
export const initApp = () => call('init_app')

export const getLocationWarning = () => callLocal('get_location_warning')
export const dismissLocationWarning = () => callLocal('dismiss_location_warning')
// Past the router: asked when the start failed and the router may be down.
export const getDatabasePathDirect = () => callLocal('get_database_path')
export const hostingStatus = () => callLocal('hosting_status')
export const disconnectFromHost = () => callLocal('disconnect_from_host')
export const stopHosting = () => callLocal('stop_hosting')
export const startHosting = (port: number | null) => callLocal('start_hosting', { port })
export const openPairing = () => callLocal('open_pairing')
export const closePairing = () => callLocal('close_pairing')
export const discoverHosts = () => callLocal('discover_hosts')
export const pairWithHost = (request: T.PairRequest) => callLocal('pair_with_host', { request })
export const connectToHost = (request: T.ConnectRequest) => callLocal('connect_to_host', { request })
export const forgetSavedHost = () => callLocal('forget_saved_host')

export const createAccount = (request: T.CreateAccountRequest) => call('create_account', { request })
export const createTransaction = (request: T.CreateTransactionRequest) => call('create_transaction', { request })
export const createTransfer = (request: T.CreateTransferRequest) => call('create_transfer', { request })
export const createCategory = (request: T.CreateCategoryRequest) => call('create_category', { request })
export const createBudget = (request: T.CreateBudgetRequest) => call('create_budget', { request })
export const createRecurring = (request: T.CreateRecurringRequest) => call('create_recurring', { request })
export const createGoal = (request: T.CreateGoalRequest) => call('create_goal', { request })

export const getAccount = (id: string) => call('get_account', { id })
export const deleteAccount = (id: string) => call('delete_account', { id })
export const getTransaction = (id: string) => call('get_transaction', { id })
export const deleteTransaction = (id: string) => call('delete_transaction', { id })
export const getCategory = (id: string) => call('get_category', { id })
export const deleteCategory = (id: string) => call('delete_category', { id })
export const getBudget = (id: string) => call('get_budget', { id })
export const deleteBudget = (id: string) => call('delete_budget', { id })
export const getRecurringById = (id: string) => call('get_recurring_by_id', { id })
export const getGoal = (id: string) => call('get_goal', { id })
export const deleteGoal = (id: string) => call('delete_goal', { id })

export const updateAccount = (request: T.UpdateAccountRequest, expected?: Version) =>
  call('update_account', update(request, expected))
export const updateTransaction = (request: T.UpdateTransactionRequest, expected?: Version) =>
  call('update_transaction', update(request, expected))
export const updateCategory = (request: T.UpdateCategoryRequest, expected?: Version) =>
  call('update_category', update(request, expected))
export const updateBudget = (request: T.UpdateBudgetRequest, expected?: Version) =>
  call('update_budget', update(request, expected))
export const updateRecurring = (request: T.UpdateRecurringRequest, expected?: Version) =>
  call('update_recurring', update(request, expected))
export const updateGoal = (request: T.UpdateGoalRequest, expected?: Version) =>
  call('update_goal', update(request, expected))

export const getTransactions = (filter: T.TransactionFilter = {}) => call('get_transactions', { filter })
export const getBudgetStatus = (asOfDate?: string | null) => call('get_budget_status', { asOfDate })
export const getUpcomingRecurring = (days: number) => call('get_upcoming_recurring', { days })
export const createRecurringFromDetected = (detected: T.DetectedRecurring) =>
  call('create_recurring_from_detected', { detected })
export const deactivateRecurring = (id: string, reason?: string | null) => call('deactivate_recurring', { id, reason })
export const updateGoalProgress = (id: string, amount: T.MoneyInput) => call('update_goal_progress', { id, amount })
export const detectImportColumns = (path: string) => call('detect_import_columns', { path })
export const previewImport = (path: string, mapping: T.ImportMapping) => call('preview_import', { path, mapping })
export const importTransactions = (path: string, accountId: string, mapping: T.ImportMapping) =>
  call('import_transactions', { path, accountId, mapping })
export const getSpendingByCategory = (startDate: string, endDate: string) =>
  call('get_spending_by_category', { startDate, endDate })
export const getMonthlyTrends = (months: number) => call('get_monthly_trends', { months })
export const getCashFlowReport = (startDate: string, endDate: string) =>
  call('get_cash_flow_report', { startDate, endDate })
export const getCalendarEvents = (startDate: string, endDate: string) =>
  call('get_calendar_events', { startDate, endDate })
export const createCategoryRule = (categoryId: string, pattern: string, field: string) =>
  call('create_category_rule', { categoryId, pattern, field })
export const deleteUserCategoryRule = (ruleId: string) => call('delete_user_category_rule', { ruleId })
export const batchCategorizeTransactions = (
  keyword: string,
  categoryId: string,
  matchUncategorizedOnly: boolean,
  saveRule = true,
) => call('batch_categorize_transactions', { keyword, categoryId, matchUncategorizedOnly, saveRule })
export const getBillReminders = (daysAhead: number) => call('get_bill_reminders', { daysAhead })
export const sendBillNotification = (title: string, body: string) => call('send_bill_notification', { title, body })
export const checkAndSendNotifications = (daysBefore: number, showAmount: boolean) =>
  call('check_and_send_notifications', { daysBefore, showAmount })
export const enableEncryption = (password: string) => call('enable_encryption', { password })
export const disableEncryption = (password: string) => call('disable_encryption', { password })
export const unlockEncryption = (password: string) => call('unlock_encryption', { password })
export const changeEncryptionPassword = (oldPassword: string, newPassword: string) =>
  call('change_encryption_password', { oldPassword, newPassword })
export const exportBackup = (path: string) => call('export_backup', { path })
export const importBackup = (path: string) => call('import_backup', { path })
export const getBackupInfo = (path: string) => call('get_backup_info', { path })
export const getSetting = (key: string) => call('get_setting', { key })
export const setSetting = (key: string, value: string) => call('set_setting', { key, value })
export const deleteSetting = (key: string) => call('delete_setting', { key })
// The bank-data bridge's access URL in the system keychain (local commands).
// store answers whether the keychain kept it; otherwise it lasts this run.
export const getBankAccessUrl = () => callLocal('get_bank_access_url')
export const storeBankAccessUrl = (url: string) => callLocal('store_bank_access_url', { url })
export const forgetBankAccessUrl = () => callLocal('forget_bank_access_url')
export const leaseAcquire = (kind: T.HoldKind, recordId: string) => call('lease_acquire', { kind, recordId })
export const leaseRenew = (kind: T.HoldKind, recordId: string) => call('lease_renew', { kind, recordId })
export const leaseRelease = (kind: T.HoldKind, recordId: string) => call('lease_release', { kind, recordId })
export const leaseHolders = (kind: T.HoldKind) => call('lease_holders', { kind })
export const newsCatchUp = (mark: T.Mark | null) => call('news_catch_up', { mark })
export const createPerson = (person: T.CreatePersonRequest) => call('create_user', { ...person })
export const setUserGrants = (userId: string, grants: T.Grants, isOwner: boolean | null = null) =>
  call('set_user_grants', { userId, grants, isOwner })
export const setUserActive = (userId: string, isActive: boolean) => call('set_user_active', { userId, isActive })
export const changeUserPassword = (userId: string, newPassword: string) =>
  call('change_user_password', { userId, newPassword })
export const deleteUser = (userId: string) => call('delete_user', { userId })
export const changeOwnPassword = (currentPassword: string, newPassword: string) =>
  call('change_own_password', { currentPassword, newPassword })
export const revokeDevice = (deviceId: string) => call('revoke_device', { deviceId })

// Splitting a transaction into parts. The core makes the split in one
// change (the parent marked and every part stored, or nothing), and takes it
// off in one: clearing the mark deletes the parts with it, so the balance
// never counts neither the parent nor all of its parts.
export async function getSplitParts(parentId: string): Promise<T.Transaction[]> {
  const all = await getTransactions({})
  return all.filter((t) => t.parent_transaction_id === parentId)
}

// The parts as stored, in the order planned. A part without a description
// takes the parent's.
export const createSplitTransaction = (parentId: string, plans: T.SplitPart[]): Promise<T.Transaction[]> =>
  call('split_transaction', { id: parentId, parts: plans })

export async function unsplitTransaction(parentId: string): Promise<void> {
  await updateTransaction({ id: parentId, is_split: false })
}

// The most characters (code points) the store keeps in a transaction's notes.
export const NOTES_MAX_CHARACTERS = 10000

// The notes with the import marker after them. The bank's text is cut at its
// end so that the whole fits the store's limit: what this client adds must
// never make a row unsavable, or it would be refused again at every sync.
export function notesWithMarker(notes: string | null | undefined, marker: string): string {
  if (!notes) return marker
  // A UTF-16 length within the limit is within it in code points too.
  if (notes.length + 1 + marker.length <= NOTES_MAX_CHARACTERS) return `${notes} ${marker}`
  const room = NOTES_MAX_CHARACTERS - 1 - [...marker].length
  if (room <= 0) return marker
  const characters = [...notes]
  return `${characters.length > room ? characters.slice(0, room).join('') : notes} ${marker}`
}

export async function importSingleTransaction(
  request: T.CreateTransactionRequest,
  externalId: string,
): Promise<{ imported: boolean; duplicate: boolean; transaction?: T.Transaction }> {
  const existing = await getTransactions({
    account_ids: [request.account_id],
    start_date: request.date,
    end_date: request.date,
  })
  const description = String(request.description ?? '')
    .toLowerCase()
    .slice(0, 20)
  const amount = parseFloat(String(request.amount))
  // The whole marker: "simplefin:12" must not match the marker of "simplefin:123".
  const marker = `[ID:${externalId}]`
  const duplicate = existing.some(
    (t) =>
      (typeof t.notes === 'string' && t.notes.includes(marker)) ||
      (t.date === request.date &&
        Math.abs(parseFloat(String(t.amount)) - amount) < 0.01 &&
        String(t.description ?? '')
          .toLowerCase()
          .includes(description)),
  )
  if (duplicate) return { imported: false, duplicate: true }
  const notes = notesWithMarker(request.notes, marker)
  const transaction = await createTransaction({ ...request, notes })
  return { imported: true, duplicate: false, transaction }
}
