// The command client: the interface's only road to the core.
//
// Every data operation goes through callOperation, which sends it to the
// core's router (boundary_invoke). A refusal becomes a BoundaryError; an
// operation the router does not know ("unknown_command") is one of the
// local commands outside the boundary: it runs directly when this computer
// works on its own budget, and is refused with a fixed sentence while joined
// to another computer's budget. callDirect bypasses the router.

import { invoke } from './ipc'

type Args = Record<string, unknown>

export interface RefusalDetail {
  kind: string
  [field: string]: unknown
}

interface BoundaryReply {
  status: 'ok' | 'err'
  value?: unknown
  error?: RefusalDetail
  sentence?: string
}

export class BoundaryError extends Error {
  readonly kind: string
  readonly detail: RefusalDetail

  constructor(reply: { error: RefusalDetail; sentence: string }) {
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

export function isJoined(): boolean {
  return joined
}

export function hostOnlySentence(command: string): string {
  return `"${command}" can only be done on the computer hosting this budget.`
}

export function callDirect<T = unknown>(command: string, args?: Args): Promise<T> {
  return invoke<T>(command, args ?? {})
}

export async function callOperation<T = unknown>(command: string, args?: Args): Promise<T> {
  const reply = await invoke<BoundaryReply>('boundary_invoke', { command, args: args ?? null })
  if (reply.status === 'ok') return (reply.value ?? null) as T
  const error = reply.error as RefusalDetail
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

type Rec = Record<string, any>

const op = <T = any>(command: string) => (): Promise<T> => callOperation<T>(command)
const withRequest = <T = any>(command: string) => (request: unknown): Promise<T> =>
  callOperation<T>(command, { request })
const withId = <T = any>(command: string) => (id: string): Promise<T> => callOperation<T>(command, { id })
const withUpdate = <T = any>(command: string) => (request: unknown, expectedRowVersion?: number | null): Promise<T> =>
  callOperation<T>(command, updateArgs(request, expectedRowVersion))

export const getDatabasePath = op<string>('get_database_path')
export const getTransactionCount = op<number>('get_transaction_count')
export const getAccounts = op('get_accounts')
export const getCategories = op('get_categories')
export const getBudgets = op('get_budgets')
export const getRecurring = op('get_recurring')
export const detectRecurringPatterns = op('detect_recurring_patterns')
export const getCancelledSubscriptions = op('get_cancelled_subscriptions')
export const getSavingsSummary = op('get_savings_summary')
export const getGoals = op('get_goals')
export const getCategoryRules = op('get_category_rules')
export const getUserCategoryRules = op('get_user_category_rules')
export const autoCategorizeTransactions = op('auto_categorize_transactions')
export const getEncryptionStatus = op('get_encryption_status')
export const lockEncryption = op<null>('lock_encryption')
export const getDefaultBackupPath = op<string>('get_default_backup_path')
export const listUsers = op('list_users')
export const listDevices = op('list_devices')
export const maintenanceStatus = op('maintenance_status')
export const maintenanceClose = op('maintenance_close')
export const maintenanceReopen = op('maintenance_reopen')
export const initApp = op<null>('init_app')

export const getLocationWarning = (): Promise<string | null> => callDirect('get_location_warning')
export const dismissLocationWarning = (): Promise<null> => callDirect('dismiss_location_warning')

export const createAccount = withRequest('create_account')
export const createTransaction = withRequest('create_transaction')
export const createTransfer = withRequest('create_transfer')
export const createCategory = withRequest('create_category')
export const createBudget = withRequest('create_budget')
export const createRecurring = withRequest('create_recurring')
export const createGoal = withRequest('create_goal')

export const getAccount = withId('get_account')
export const deleteAccount = withId('delete_account')
export const getTransaction = withId('get_transaction')
export const deleteTransaction = withId('delete_transaction')
export const getCategory = withId('get_category')
export const deleteCategory = withId('delete_category')
export const getBudget = withId('get_budget')
export const deleteBudget = withId('delete_budget')
export const getRecurringById = withId('get_recurring_by_id')
export const getGoal = withId('get_goal')
export const deleteGoal = withId('delete_goal')

export const updateAccount = withUpdate('update_account')
export const updateTransaction = withUpdate('update_transaction')
export const updateCategory = withUpdate('update_category')
export const updateBudget = withUpdate('update_budget')
export const updateRecurring = withUpdate('update_recurring')
export const updateGoal = withUpdate('update_goal')

export const getTransactions = (filter: unknown = {}): Promise<any[]> =>
  callOperation('get_transactions', { filter })
export const getBudgetStatus = (asOfDate?: string | null) => callOperation('get_budget_status', { asOfDate })
export const getUpcomingRecurring = (days: number) => callOperation('get_upcoming_recurring', { days })
export const createRecurringFromDetected = (detected: unknown) =>
  callOperation('create_recurring_from_detected', { detected })
export const deactivateRecurring = (id: string, reason?: string | null) =>
  callOperation('deactivate_recurring', { id, reason })
export const updateGoalProgress = (id: string, amount: unknown) => callOperation('update_goal_progress', { id, amount })
export const detectImportColumns = (path: string) => callOperation<string[]>('detect_import_columns', { path })
export const previewImport = (path: string, mapping: unknown) => callOperation('preview_import', { path, mapping })
export const importTransactions = (path: string, accountId: string, mapping: unknown) =>
  callOperation('import_transactions', { path, accountId, mapping })
export const getSpendingByCategory = (startDate: string, endDate: string) =>
  callOperation('get_spending_by_category', { startDate, endDate })
export const getMonthlyTrends = (months: number) => callOperation('get_monthly_trends', { months })
export const getCashFlowReport = (startDate: string, endDate: string) =>
  callOperation('get_cash_flow_report', { startDate, endDate })
export const getCalendarEvents = (startDate: string, endDate: string) =>
  callOperation('get_calendar_events', { startDate, endDate })
export const createCategoryRule = (categoryId: string, pattern: string, field: string) =>
  callOperation('create_category_rule', { categoryId, pattern, field })
export const deleteUserCategoryRule = (ruleId: string) => callOperation('delete_user_category_rule', { ruleId })
export const batchCategorizeTransactions = (
  keyword: string,
  categoryId: string,
  matchUncategorizedOnly: boolean,
  saveRule = true,
) => callOperation('batch_categorize_transactions', { keyword, categoryId, matchUncategorizedOnly, saveRule })
export const getBillReminders = (daysAhead: number) => callOperation('get_bill_reminders', { daysAhead })
export const sendBillNotification = (title: string, body: string) =>
  callOperation('send_bill_notification', { title, body })
export const checkAndSendNotifications = (daysBefore: number, showAmount: boolean) =>
  callOperation<number>('check_and_send_notifications', { daysBefore, showAmount })
export const enableEncryption = (password: string) => callOperation('enable_encryption', { password })
export const disableEncryption = (password: string) => callOperation('disable_encryption', { password })
export const unlockEncryption = (password: string) => callOperation('unlock_encryption', { password })
export const changeEncryptionPassword = (oldPassword: string, newPassword: string) =>
  callOperation('change_encryption_password', { oldPassword, newPassword })
export const exportBackup = (path: string) => callOperation('export_backup', { path })
export const importBackup = (path: string) => callOperation('import_backup', { path })
export const getBackupInfo = (path: string) => callOperation('get_backup_info', { path })
export const getSetting = (key: string) => callOperation<string | null>('get_setting', { key })
export const setSetting = (key: string, value: string) => callOperation<null>('set_setting', { key, value })
export const deleteSetting = (key: string) => callOperation<null>('delete_setting', { key })
// The bank-data bridge's access URL in the system keychain (local commands).
// store answers whether the keychain kept it; otherwise it lasts this run.
export const getBankAccessUrl = () => callOperation<string | null>('get_bank_access_url')
export const storeBankAccessUrl = (url: string) => callOperation<{ kept: boolean }>('store_bank_access_url', { url })
export const forgetBankAccessUrl = () => callOperation<null>('forget_bank_access_url')
export const leaseAcquire = (kind: string, recordId: string) => callOperation('lease_acquire', { kind, recordId })
export const leaseRenew = (kind: string, recordId: string) => callOperation('lease_renew', { kind, recordId })
export const leaseRelease = (kind: string, recordId: string) => callOperation('lease_release', { kind, recordId })
export const leaseHolders = (kind: string) => callOperation('lease_holders', { kind })
export const newsCatchUp = (mark: unknown) => callOperation('news_catch_up', { mark })
export const createPerson = (person: Args) => callOperation('create_user', person)
export const setUserGrants = (userId: string, grants: unknown, isOwner: boolean | null = null) =>
  callOperation('set_user_grants', { userId, grants, isOwner })
export const setUserActive = (userId: string, isActive: boolean) => callOperation('set_user_active', { userId, isActive })
export const changeUserPassword = (userId: string, newPassword: string) =>
  callOperation('change_user_password', { userId, newPassword })
export const deleteUser = (userId: string) => callOperation('delete_user', { userId })
export const changeOwnPassword = (currentPassword: string, newPassword: string) =>
  callOperation('change_own_password', { currentPassword, newPassword })
export const revokeDevice = (deviceId: string) => callOperation('revoke_device', { deviceId })

export interface SplitPart {
  amount: unknown
  description: string
  category_id: string | null
}

// Marks the parent split and creates the parts one after another. Nothing is
// undone when a step fails.
export async function createSplitTransaction(parentId: string, parts: SplitPart[]): Promise<Rec[]> {
  const parent: Rec = await getTransaction(parentId)
  await updateTransaction({ id: parent.id, is_split: true })
  const created: Rec[] = []
  for (const part of parts) {
    created.push(
      await createTransaction({
        account_id: parent.account_id,
        transaction_type: parent.transaction_type,
        date: parent.date,
        payee: parent.payee,
        status: parent.status,
        amount: part.amount,
        category_id: part.category_id,
        description: part.description ? part.description : parent.description,
        parent_transaction_id: parent.id,
      }),
    )
  }
  return created
}

export async function getSplitParts(parentId: string): Promise<Rec[]> {
  const all: Rec[] = await getTransactions({})
  return all.filter((t) => t.parent_transaction_id === parentId)
}

export async function unsplitTransaction(parentId: string): Promise<void> {
  const parts = await getSplitParts(parentId)
  for (const part of parts) await deleteTransaction(part.id)
  await updateTransaction({ id: parentId, is_split: false })
}

export async function importSingleTransaction(
  request: Rec,
  externalId: string,
): Promise<{ imported: boolean; duplicate: boolean; transaction?: Rec }> {
  const existing: Rec[] = await getTransactions({
    account_ids: [request.account_id],
    start_date: request.date,
    end_date: request.date,
  })
  const description = String(request.description ?? '').toLowerCase().slice(0, 20)
  const amount = parseFloat(String(request.amount))
  // The whole marker: "simplefin:12" must not match the marker of "simplefin:123".
  const marker = `[ID:${externalId}]`
  const duplicate = existing.some(
    (t) =>
      (typeof t.notes === 'string' && t.notes.includes(marker)) ||
      (t.date === request.date &&
        Math.abs(parseFloat(String(t.amount)) - amount) < 0.01 &&
        String(t.description ?? '').toLowerCase().includes(description)),
  )
  if (duplicate) return { imported: false, duplicate: true }
  const notes = request.notes ? `${request.notes} ${marker}` : marker
  const transaction: Rec = await createTransaction({ ...request, notes })
  return { imported: true, duplicate: false, transaction }
}

export const api = {
  getDatabasePath, getTransactionCount, getAccounts, getCategories, getBudgets, getRecurring,
  detectRecurringPatterns, getCancelledSubscriptions, getSavingsSummary, getGoals, getCategoryRules,
  getUserCategoryRules, autoCategorizeTransactions, getEncryptionStatus, lockEncryption, getDefaultBackupPath,
  listUsers, listDevices, maintenanceStatus, maintenanceClose, maintenanceReopen, initApp,
  getLocationWarning, dismissLocationWarning,
  createAccount, createTransaction, createTransfer, createCategory, createBudget, createRecurring, createGoal,
  getAccount, deleteAccount, getTransaction, deleteTransaction, getCategory, deleteCategory, getBudget,
  deleteBudget, getRecurringById, getGoal, deleteGoal,
  updateAccount, updateTransaction, updateCategory, updateBudget, updateRecurring, updateGoal,
  getTransactions, getBudgetStatus, getUpcomingRecurring, createRecurringFromDetected, deactivateRecurring,
  updateGoalProgress, detectImportColumns, previewImport, importTransactions, getSpendingByCategory,
  getMonthlyTrends, getCashFlowReport, getCalendarEvents, createCategoryRule, deleteUserCategoryRule,
  batchCategorizeTransactions, getBillReminders, sendBillNotification, checkAndSendNotifications,
  enableEncryption, disableEncryption, unlockEncryption, changeEncryptionPassword, exportBackup, importBackup,
  getBackupInfo, getSetting, setSetting, deleteSetting, getBankAccessUrl, storeBankAccessUrl, forgetBankAccessUrl,
  leaseAcquire, leaseRenew, leaseRelease, leaseHolders,
  newsCatchUp, createPerson, setUserGrants, setUserActive, changeUserPassword, deleteUser, changeOwnPassword,
  revokeDevice, createSplitTransaction, getSplitParts, unsplitTransaction, importSingleTransaction,
}

export default api
