// Every command the interface sends to the core: its name, its arguments as
// the core reads them, its reply, and whether it may change the budget. The
// typed client (lib/api.ts) accepts only names listed here and checks each
// call's arguments against them, so a name or key mistyped anywhere fails
// the type check.
//
// Made by tools/interface_tables from the core's command tables: do not edit
// (scripts/check-generated fails when it differs from what the tool makes).
// An argument the core reads without naming its kind would be Untyped.
// The records are those of records.ts, re-exported by types.ts.
import type * as T from './types'

type None = Record<string, never>

export interface Commands {
  create_account: { args: { request: T.CreateAccountRequest }; reply: T.Account }
  get_accounts: { args: None; reply: T.Account[] }
  get_account: { args: { id: string }; reply: T.Account }
  update_account: { args: { request: T.UpdateAccountRequest; expected_row_version?: number | null }; reply: T.Account }
  delete_account: { args: { id: string }; reply: T.Deleted }
  create_transaction: { args: { request: T.CreateTransactionRequest }; reply: T.Transaction }
  get_transactions: { args: { filter: T.TransactionFilter }; reply: T.Transaction[] }
  get_transaction: { args: { id: string }; reply: T.Transaction }
  get_transaction_count: { args: None; reply: number }
  update_transaction: { args: { request: T.UpdateTransactionRequest; expected_row_version?: number | null }; reply: T.Transaction }
  delete_transaction: { args: { id: string }; reply: T.Deleted }
  split_transaction: { args: { id: string; parts: T.SplitPart[] }; reply: T.Transaction[] }
  create_transfer: { args: { request: T.CreateTransferRequest }; reply: T.TransferResult }
  get_calendar_events: { args: { startDate: string; endDate: string }; reply: T.CalendarEvent[] }
  create_budget: { args: { request: T.CreateBudgetRequest }; reply: T.Budget }
  get_budgets: { args: None; reply: T.Budget[] }
  get_budget: { args: { id: string }; reply: T.Budget }
  update_budget: { args: { request: T.UpdateBudgetRequest; expected_row_version?: number | null }; reply: T.Budget }
  delete_budget: { args: { id: string }; reply: T.Deleted }
  get_budget_status: { args: { asOfDate?: string | null }; reply: T.BudgetStatus[] }
  create_goal: { args: { request: T.CreateGoalRequest }; reply: T.SavingsGoal }
  get_goals: { args: None; reply: T.SavingsGoal[] }
  get_goal: { args: { id: string }; reply: T.SavingsGoal }
  update_goal: { args: { request: T.UpdateGoalRequest; expected_row_version?: number | null }; reply: T.SavingsGoal }
  update_goal_progress: { args: { id: string; amount: T.MoneyInput }; reply: T.Updated }
  delete_goal: { args: { id: string }; reply: T.Deleted }
  create_recurring: { args: { request: T.CreateRecurringRequest }; reply: T.RecurringTransaction }
  get_recurring: { args: None; reply: T.RecurringTransaction[] }
  get_recurring_by_id: { args: { id: string }; reply: T.RecurringTransaction }
  update_recurring: { args: { request: T.UpdateRecurringRequest; expected_row_version?: number | null }; reply: T.RecurringTransaction }
  get_upcoming_recurring: { args: { days?: number | null }; reply: T.UpcomingRecurring[] }
  detect_recurring_patterns: { args: None; reply: T.DetectedRecurring[] }
  create_recurring_from_detected: { args: { detected: T.DetectedRecurringInput }; reply: T.RecurringTransaction }
  deactivate_recurring: { args: { id: string; reason?: string | null }; reply: T.CancelledSubscription }
  get_cancelled_subscriptions: { args: None; reply: T.CancelledSubscription[] }
  get_savings_summary: { args: None; reply: T.SavingsSummary }
  get_bill_reminders: { args: { daysAhead?: number | null }; reply: T.BillReminder[] }
  get_categories: { args: None; reply: T.Category[] }
  get_category: { args: { id: string }; reply: T.Category }
  create_category: { args: { request: T.CreateCategoryRequest }; reply: T.Category }
  update_category: { args: { request: T.UpdateCategoryRequest; expected_row_version?: number | null }; reply: T.Category }
  delete_category: { args: { id: string }; reply: T.Deleted }
  get_category_rules: { args: None; reply: T.CategoryRule[] }
  get_user_category_rules: { args: None; reply: T.UserCategoryRule[] }
  create_category_rule: { args: { categoryId: string; pattern: string; field?: string | null }; reply: T.CategoryRule }
  delete_user_category_rule: { args: { ruleId: string }; reply: T.Deleted }
  auto_categorize_transactions: { args: None; reply: T.AutoCategorizeResult }
  batch_categorize_transactions: { args: { keyword: string; categoryId: string; matchUncategorizedOnly: boolean; saveRule?: boolean | null }; reply: T.BatchCategorizeResult }
  get_spending_by_category: { args: { startDate?: string | null; endDate?: string | null }; reply: T.SpendingByCategory[] }
  get_monthly_trends: { args: { months?: number | null }; reply: T.MonthlyTrend[] }
  get_cash_flow_report: { args: { startDate: string; endDate: string }; reply: T.CashFlowReport }
  list_users: { args: None; reply: T.Person[] }
  create_user: { args: T.NewUser; reply: T.User }
  set_user_grants: { args: T.UserGrants; reply: T.Updated }
  set_user_active: { args: T.UserActive; reply: T.Updated }
  change_user_password: { args: T.UserPassword; reply: T.Updated }
  delete_user: { args: T.UserId; reply: T.Deleted }
  change_own_password: { args: T.OwnPassword; reply: T.Updated }
  list_devices: { args: None; reply: T.Device[] }
  revoke_device: { args: T.DeviceId; reply: T.Revoked }
  lease_acquire: { args: T.LeaseArgs; reply: T.Held }
  lease_renew: { args: T.LeaseArgs; reply: T.Held }
  lease_release: { args: T.LeaseArgs; reply: T.Held }
  lease_holders: { args: T.HoldersArgs; reply: T.Holder[] }
  news_catch_up: { args: T.CatchUpArgs; reply: T.CatchUpReply }
  maintenance_close: { args: None; reply: T.ClosedSign | null }
  maintenance_reopen: { args: None; reply: T.Reopened }
  maintenance_status: { args: None; reply: T.ClosedSign | null }
  init_app: { args: None; reply: null }
  get_location_warning: { args: None; reply: string | null }
  dismiss_location_warning: { args: None; reply: null }
  get_setting: { args: { key: string }; reply: string | null }
  set_setting: { args: { key: string; value: string }; reply: null }
  delete_setting: { args: { key: string }; reply: null }
  get_database_path: { args: None; reply: string }
  send_bill_notification: { args: { title: string; body: string }; reply: null }
  check_and_send_notifications: { args: { daysBefore: number; showAmount: boolean }; reply: number }
  detect_import_columns: { args: { path: string }; reply: string[] }
  preview_import: { args: { path: string; mapping: T.ImportMapping }; reply: T.RawTransaction[] }
  import_transactions: { args: { path: string; accountId: string; mapping: T.ImportMapping }; reply: T.ImportResult }
  get_default_backup_path: { args: None; reply: string }
  export_backup: { args: { path: string }; reply: T.BackupMetadata }
  get_backup_info: { args: { path: string }; reply: T.BackupMetadata }
  import_backup: { args: { path: string }; reply: T.RestoreReport }
  get_encryption_status: { args: None; reply: T.EncryptionStatus }
  enable_encryption: { args: { password: string }; reply: null }
  unlock_encryption: { args: { password: string }; reply: null }
  lock_encryption: { args: None; reply: null }
  change_encryption_password: { args: { oldPassword: string; newPassword: string }; reply: null }
  disable_encryption: { args: { password: string }; reply: null }
  hosting_status: { args: None; reply: T.HostingStatus }
  start_hosting: { args: { port?: number | null }; reply: T.HostingStatus }
  stop_hosting: { args: None; reply: T.HostingStatus }
  open_pairing: { args: None; reply: string }
  close_pairing: { args: None; reply: null }
  discover_hosts: { args: None; reply: T.FoundHost[] }
  pair_with_host: { args: { request: T.PairRequest }; reply: T.HostingStatus }
  connect_to_host: { args: { request: T.ConnectRequest }; reply: T.HostingStatus }
  disconnect_from_host: { args: None; reply: T.HostingStatus }
  forget_saved_host: { args: None; reply: T.HostingStatus }
  get_bank_access_url: { args: None; reply: string | null }
  store_bank_access_url: { args: { url: string }; reply: T.KeptAccessUrl }
  forget_bank_access_url: { args: None; reply: null }
  'plugin:event|listen': { args: { event: string; handler: number }; reply: number }
  'plugin:event|unlisten': { args: { event: string; eventId: number }; reply: null }
  'plugin:window|close': { args: { label?: string | null }; reply: null }
  'plugin:dialog|open': { args: { options: T.OpenDialogOptions }; reply: unknown }
  'plugin:dialog|save': { args: { options: T.SaveDialogOptions }; reply: string | null }
  'plugin:http|fetch': { args: { url: string; method?: string | null; headers?: string[][] | null; body?: string | null; timeoutMs?: number | null }; reply: number }
  'plugin:http|fetch_send': { args: { rid: number }; reply: T.SentResponse }
  'plugin:http|fetch_read_body': { args: { rid: number }; reply: T.ResponseBody }
}

export type CommandName = keyof Commands
export type ArgsOf<K extends CommandName> = Commands[K]['args']
export type ReplyOf<K extends CommandName> = Commands[K]['reply']

// Whether a call of the command may change the budget.
export const writes: Readonly<Record<CommandName, boolean>> = {
  create_account: true,
  get_accounts: false,
  get_account: false,
  update_account: true,
  delete_account: true,
  create_transaction: true,
  get_transactions: false,
  get_transaction: false,
  get_transaction_count: false,
  update_transaction: true,
  delete_transaction: true,
  split_transaction: true,
  create_transfer: true,
  get_calendar_events: false,
  create_budget: true,
  get_budgets: false,
  get_budget: false,
  update_budget: true,
  delete_budget: true,
  get_budget_status: false,
  create_goal: true,
  get_goals: false,
  get_goal: false,
  update_goal: true,
  update_goal_progress: true,
  delete_goal: true,
  create_recurring: true,
  get_recurring: false,
  get_recurring_by_id: false,
  update_recurring: true,
  get_upcoming_recurring: false,
  detect_recurring_patterns: false,
  create_recurring_from_detected: true,
  deactivate_recurring: true,
  get_cancelled_subscriptions: false,
  get_savings_summary: false,
  get_bill_reminders: false,
  get_categories: false,
  get_category: false,
  create_category: true,
  update_category: true,
  delete_category: true,
  get_category_rules: false,
  get_user_category_rules: false,
  create_category_rule: true,
  delete_user_category_rule: true,
  auto_categorize_transactions: true,
  batch_categorize_transactions: true,
  get_spending_by_category: false,
  get_monthly_trends: false,
  get_cash_flow_report: false,
  list_users: false,
  create_user: true,
  set_user_grants: true,
  set_user_active: true,
  change_user_password: true,
  delete_user: true,
  change_own_password: true,
  list_devices: false,
  revoke_device: true,
  lease_acquire: false,
  lease_renew: false,
  lease_release: false,
  lease_holders: false,
  news_catch_up: false,
  maintenance_close: true,
  maintenance_reopen: true,
  maintenance_status: false,
  init_app: true,
  get_location_warning: false,
  dismiss_location_warning: true,
  get_setting: false,
  set_setting: true,
  delete_setting: true,
  get_database_path: false,
  send_bill_notification: true,
  check_and_send_notifications: true,
  detect_import_columns: false,
  preview_import: false,
  import_transactions: true,
  get_default_backup_path: false,
  export_backup: true,
  get_backup_info: false,
  import_backup: true,
  get_encryption_status: false,
  enable_encryption: true,
  unlock_encryption: true,
  lock_encryption: true,
  change_encryption_password: true,
  disable_encryption: true,
  hosting_status: false,
  start_hosting: true,
  stop_hosting: true,
  open_pairing: true,
  close_pairing: true,
  discover_hosts: false,
  pair_with_host: true,
  connect_to_host: true,
  disconnect_from_host: true,
  forget_saved_host: true,
  get_bank_access_url: false,
  store_bank_access_url: true,
  forget_bank_access_url: true,
  'plugin:event|listen': false,
  'plugin:event|unlisten': false,
  'plugin:window|close': false,
  'plugin:dialog|open': false,
  'plugin:dialog|save': false,
  'plugin:http|fetch': false,
  'plugin:http|fetch_send': false,
  'plugin:http|fetch_read_body': false,
}
