// Every command the interface sends to the core: its name, its arguments as
// the core reads them, and its reply. The typed client (lib/api.ts) accepts
// only names listed here and checks each call's arguments against them, so
// a name or key mistyped anywhere fails the type check. Adding a command is
// one line here and one wrapper in its area.
import type * as T from './types'

// A reply that no field table describes yet; the screen that reads it gives
// it a type here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Untyped = any
type None = Record<string, never>
type Id = { id: string }
type Update<R> = { request: R; expected_row_version?: number | null }
type Hold = { kind: T.HoldKind; recordId: string }
type Range = { startDate: string; endDate: string }

export interface Commands {
  // The budget and the start-up.
  init_app: { args: None; reply: null }
  get_database_path: { args: None; reply: string }
  get_location_warning: { args: None; reply: string | null }
  dismiss_location_warning: { args: None; reply: null }
  get_setting: { args: { key: string }; reply: string | null }
  set_setting: { args: { key: string; value: string }; reply: null }
  delete_setting: { args: { key: string }; reply: null }

  // Accounts, transactions and transfers.
  get_accounts: { args: None; reply: T.Account[] }
  get_account: { args: Id; reply: T.Account }
  create_account: { args: { request: T.CreateAccountRequest }; reply: T.Account }
  update_account: { args: Update<T.UpdateAccountRequest>; reply: T.Account }
  delete_account: { args: Id; reply: T.Deleted }
  get_transactions: { args: { filter: T.TransactionFilter }; reply: T.Transaction[] }
  get_transaction_count: { args: None; reply: number }
  get_transaction: { args: Id; reply: T.Transaction }
  create_transaction: { args: { request: T.CreateTransactionRequest }; reply: T.Transaction }
  update_transaction: { args: Update<T.UpdateTransactionRequest>; reply: T.Transaction }
  delete_transaction: { args: Id; reply: T.Deleted }
  create_transfer: { args: { request: T.CreateTransferRequest }; reply: T.TransferResult }

  // Categories and their rules.
  get_categories: { args: None; reply: T.Category[] }
  get_category: { args: Id; reply: T.Category }
  create_category: { args: { request: T.CreateCategoryRequest }; reply: T.Category }
  update_category: { args: Update<T.UpdateCategoryRequest>; reply: T.Category }
  delete_category: { args: Id; reply: T.Deleted }
  get_category_rules: { args: None; reply: T.CategoryRule[] }
  get_user_category_rules: { args: None; reply: T.UserCategoryRule[] }
  create_category_rule: { args: { categoryId: string; pattern: string; field: string }; reply: Untyped }
  delete_user_category_rule: { args: { ruleId: string }; reply: boolean }
  auto_categorize_transactions: { args: None; reply: T.AutoCategorizeResult }
  batch_categorize_transactions: {
    args: { keyword: string; categoryId: string; matchUncategorizedOnly: boolean; saveRule: boolean }
    reply: T.BatchCategorizeResult
  }

  // Budgets, recurring items, goals.
  get_budgets: { args: None; reply: T.Budget[] }
  get_budget: { args: Id; reply: T.Budget }
  create_budget: { args: { request: T.CreateBudgetRequest }; reply: T.Budget }
  update_budget: { args: Update<T.UpdateBudgetRequest>; reply: T.Budget }
  delete_budget: { args: Id; reply: T.Deleted }
  get_budget_status: { args: { asOfDate?: string | null }; reply: T.BudgetStatus[] }
  get_recurring: { args: None; reply: T.RecurringTransaction[] }
  get_recurring_by_id: { args: Id; reply: T.RecurringTransaction }
  create_recurring: { args: { request: T.CreateRecurringRequest }; reply: T.RecurringTransaction }
  update_recurring: { args: Update<T.UpdateRecurringRequest>; reply: T.RecurringTransaction }
  get_upcoming_recurring: { args: { days: number }; reply: T.UpcomingRecurring[] }
  detect_recurring_patterns: { args: None; reply: T.DetectedRecurring[] }
  create_recurring_from_detected: { args: { detected: T.DetectedRecurring }; reply: T.RecurringTransaction }
  deactivate_recurring: { args: { id: string; reason?: string | null }; reply: T.CancelledSubscription }
  get_cancelled_subscriptions: { args: None; reply: T.CancelledSubscription[] }
  get_savings_summary: { args: None; reply: T.SavingsSummary }
  get_goals: { args: None; reply: T.SavingsGoal[] }
  get_goal: { args: Id; reply: T.SavingsGoal }
  create_goal: { args: { request: T.CreateGoalRequest }; reply: T.SavingsGoal }
  update_goal: { args: Update<T.UpdateGoalRequest>; reply: T.SavingsGoal }
  delete_goal: { args: Id; reply: T.Deleted }
  update_goal_progress: { args: { id: string; amount: T.MoneyInput }; reply: null }
  get_calendar_events: { args: Range; reply: T.CalendarEvent[] }
  get_bill_reminders: { args: { daysAhead: number }; reply: Untyped }
  send_bill_notification: { args: { title: string; body: string }; reply: Untyped }
  check_and_send_notifications: { args: { daysBefore: number; showAmount: boolean }; reply: number }

  // Reports.
  get_spending_by_category: { args: Range; reply: Untyped }
  get_monthly_trends: { args: { months: number }; reply: Untyped }
  get_cash_flow_report: { args: Range; reply: Untyped }

  // Import, backup and encryption.
  detect_import_columns: { args: { path: string }; reply: string[] }
  preview_import: { args: { path: string; mapping: unknown }; reply: Untyped }
  import_transactions: { args: { path: string; accountId: string; mapping: unknown }; reply: Untyped }
  export_backup: { args: { path: string }; reply: Untyped }
  import_backup: { args: { path: string }; reply: Untyped }
  get_backup_info: { args: { path: string }; reply: Untyped }
  get_default_backup_path: { args: None; reply: string }
  get_encryption_status: { args: None; reply: Untyped }
  enable_encryption: { args: { password: string }; reply: Untyped }
  disable_encryption: { args: { password: string }; reply: Untyped }
  unlock_encryption: { args: { password: string }; reply: Untyped }
  change_encryption_password: { args: { oldPassword: string; newPassword: string }; reply: Untyped }
  lock_encryption: { args: None; reply: null }

  // Edit holds, news and the people of a shared budget.
  lease_acquire: { args: Hold; reply: T.Held }
  lease_renew: { args: Hold; reply: T.Held }
  lease_release: { args: Hold; reply: T.Held }
  lease_holders: { args: { kind: T.HoldKind }; reply: Untyped }
  news_catch_up: { args: { mark: T.Mark | null }; reply: T.CatchUpReply }
  list_users: { args: None; reply: T.Person[] }
  create_user: { args: Record<string, unknown>; reply: Untyped }
  set_user_grants: { args: { userId: string; grants: unknown; isOwner: boolean | null }; reply: Untyped }
  set_user_active: { args: { userId: string; isActive: boolean }; reply: Untyped }
  change_user_password: { args: { userId: string; newPassword: string }; reply: Untyped }
  delete_user: { args: { userId: string }; reply: Untyped }
  change_own_password: { args: { currentPassword: string; newPassword: string }; reply: Untyped }
  list_devices: { args: None; reply: T.Device[] }
  revoke_device: { args: { deviceId: string }; reply: Untyped }
  maintenance_status: { args: None; reply: T.MaintenanceSign | null }
  maintenance_close: { args: None; reply: Untyped }
  maintenance_reopen: { args: None; reply: Untyped }

  // Sharing: local commands of this computer, never sent to a host.
  hosting_status: { args: None; reply: T.HostingStatus }
  disconnect_from_host: { args: None; reply: T.HostingStatus }
  stop_hosting: { args: None; reply: T.HostingStatus }
  start_hosting: { args: { port: number | null }; reply: T.HostingStatus }
  open_pairing: { args: None; reply: string }
  close_pairing: { args: None; reply: null }
  discover_hosts: { args: None; reply: T.FoundHost[] }
  pair_with_host: { args: { request: T.PairRequest }; reply: T.HostingStatus }
  connect_to_host: { args: { request: T.ConnectRequest }; reply: T.HostingStatus }
  forget_saved_host: { args: None; reply: T.HostingStatus }

  // The bank-data bridge's access URL in this computer's keychain: local
  // commands too. kept is false when only this run holds it.
  get_bank_access_url: { args: None; reply: string | null }
  store_bank_access_url: { args: { url: string }; reply: { kept: boolean } }
  forget_bank_access_url: { args: None; reply: null }
}


export type CommandName = keyof Commands
export type ArgsOf<K extends CommandName> = Commands[K]['args']
export type ReplyOf<K extends CommandName> = Commands[K]['reply']
