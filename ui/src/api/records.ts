// The records the core and the interface exchange, as the core's field
// tables read and write them: a key marked `?` may be left out, a value
// `| null` may be null. A record the core writes (in a reply) has every key
// it writes; one it reads (in an argument) has the keys it reads, a key with
// a default or a value that may be absent being one that may be left out. A
// record travelling both ways has its read form as NameInput where the two
// differ. Money is decimal text; the core reads a number too. Dates are
// "YYYY-MM-DD", times ISO 8601 text.
//
// Made by tools/interface_tables from the core's field tables: do not edit
// (scripts/check-generated fails when it differs from what the tool makes).

export type Money = string
export type MoneyInput = string | number

export type Access = 'none' | 'read' | 'write'
export type AccountType = 'checking' | 'savings' | 'credit_card' | 'cash' | 'investment' | 'loan' | 'other'
export type Area = 'money' | 'planning' | 'structure' | 'reports' | 'admin'
export type BudgetPeriod = 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
export type CatchUpStatus = 'notices' | 'start_over'
export type CategoryType = 'income' | 'expense'
export type GoalStatus = 'active' | 'completed' | 'paused' | 'cancelled'
export type GoalType = 'savings' | 'debt_payoff' | 'purchase' | 'emergency' | 'custom'
export type LeaseKind = 'account' | 'budget' | 'category' | 'goal'
export type NoticeKind = 'record_changed' | 'record_busy' | 'record_freed' | 'people_changed' | 'maintenance_on' | 'maintenance_off'
export type RecurrenceFrequency = 'daily' | 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
export type TransactionStatus = 'pending' | 'cleared' | 'reconciled' | 'void'
export type TransactionType = 'income' | 'expense' | 'transfer'

export interface Account {
  id: string
  name: string
  account_type: AccountType
  starting_balance: Money
  balance: Money
  currency: string
  institution: string | null
  account_number_last4: string | null
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
}

export interface AutoCategorizeResult {
  total_categorized: number
  breakdown: CategoryBreakdown[]
}

export interface BackupMetadata {
  version: string
  created_at: string
  app_version: string
  account_count: number
  transaction_count: number
  category_count: number
}

export interface BatchCategorizeResult {
  total_updated: number
  keyword: string
  rule_saved: boolean
}

export interface BillReminder {
  recurring_id: string
  description: string
  amount: string
  due_date: string
  days_until: number
  transaction_type: TransactionType
  account_name: string
  category_name: string | null
}

export interface Budget {
  id: string
  name: string
  category_id: string
  amount: Money
  period: BudgetPeriod
  start_date: string
  end_date: string | null
  rollover: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
}

export interface BudgetStatus {
  budget: Budget
  category_name: string
  category_color: string
  spent: Money
  remaining: Money
  percentage_used: number
  period_start: string
  period_end: string
  is_over_budget: boolean
}

export interface CalendarEvent {
  id: string
  title: string
  date: string
  amount: Money
  transaction_type: TransactionType
  category_name: string | null
  category_color: string | null
  is_recurring: boolean
  account_name: string
  recurring_id?: string
}

export interface CancelledSubscription {
  id: string
  recurring_id: string
  description: string
  amount: Money
  frequency: RecurrenceFrequency
  cancelled_at: string
  reason: string | null
  estimated_yearly_savings: Money
  created_at: string
}

export interface CashFlowReport {
  period_start: string
  period_end: string
  total_income: Money
  total_expenses: Money
  net_cash_flow: Money
  income_by_category: SpendingByCategory[]
  expenses_by_category: SpendingByCategory[]
  daily_balances: DailyBalance[]
}

export interface CatchUpArgs {
  mark?: Mark | null
}

export interface CatchUpReply {
  mark: Mark
  notices?: Notice[]
  status: CatchUpStatus
}

export interface Category {
  id: string
  name: string
  category_type: CategoryType
  color: string
  icon: string | null
  parent_id: string | null
  is_system: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
}

export interface CategoryBreakdown {
  category_id: string
  category_name: string
  count: number
}

export interface CategoryRule {
  id: string
  category_id: string
  pattern: string
  field: string
  is_regex: boolean
  priority: number
  created_at: string
}

export interface ClosedSign {
  closed_by: string
  closed_by_id: string
  closed_at: string
}

export interface ConnectRequest {
  login: string
  password: string
  address?: string | null
}

export interface CreateAccountRequest {
  name: string
  account_type: AccountType
  starting_balance?: MoneyInput | null
  balance?: MoneyInput | null
  currency?: string | null
  institution?: string | null
  account_number_last4?: string | null
}

export interface CreateBudgetRequest {
  name: string
  category_id: string
  amount: MoneyInput
  period: BudgetPeriod
  start_date: string
  end_date?: string | null
  rollover?: boolean | null
}

export interface CreateCategoryRequest {
  name: string
  category_type: CategoryType
  color: string
  icon?: string | null
  parent_id?: string | null
}

export interface CreateGoalRequest {
  name: string
  goal_type: GoalType
  target_amount: MoneyInput
  current_amount?: MoneyInput | null
  target_date?: string | null
  account_id?: string | null
  color?: string | null
  icon?: string | null
  notes?: string | null
}

export interface CreateRecurringRequest {
  account_id: string
  transaction_type: TransactionType
  amount: MoneyInput
  description: string
  category_id?: string | null
  payee?: string | null
  frequency: RecurrenceFrequency
  start_date: string
  end_date?: string | null
  day_of_month?: number | null
  auto_post?: boolean | null
  reminder_days?: number | null
}

export interface CreateTransactionRequest {
  account_id: string
  transaction_type: TransactionType
  amount: MoneyInput
  date: string
  description: string
  category_id?: string | null
  payee?: string | null
  notes?: string | null
  status?: TransactionStatus | null
  transfer_account_id?: string | null
  parent_transaction_id?: string | null
}

export interface CreateTransferRequest {
  from_account_id: string
  to_account_id: string
  amount: MoneyInput
  date: string
  description?: string | null
  notes?: string | null
}

export interface DailyBalance {
  date: string
  balance: Money
  income: Money
  expenses: Money
}

export interface Deleted {
  deleted: boolean
}

export interface DetectedRecurring {
  description: string
  payee: string | null
  frequency: RecurrenceFrequency
  average_amount: Money
  amount_is_consistent: boolean
  transaction_type: TransactionType
  occurrence_count: number
  occurrence_dates: string[]
  typical_day_of_month: number | null
  confidence: number
  account_id: string
  category_id: string | null
  suggested_category_id: string | null
}

export interface DetectedRecurringInput {
  description: string
  payee?: string | null
  frequency: RecurrenceFrequency
  average_amount: MoneyInput
  amount_is_consistent: boolean
  transaction_type: TransactionType
  occurrence_count: number
  occurrence_dates: string[]
  typical_day_of_month?: number | null
  confidence: number
  account_id: string
  category_id?: string | null
  suggested_category_id?: string | null
}

export interface Device {
  id: string
  label: string
  paired_at: string
  last_seen_at: string | null
  is_revoked: boolean
}

export interface DeviceId {
  deviceId: string
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface EncryptionStatus {
  enabled: boolean
  unlocked: boolean
}

export interface FoundHost {
  computer: string
  address: string
  fingerprint_groups: string
}

export interface Held {
  held: boolean
}

export interface Holder {
  recordId: string
  holder: string
}

export interface HoldersArgs {
  kind: LeaseKind
}

export interface HostingStatus {
  hosting: boolean
  address: string | null
  addresses: string[]
  fingerprint: string | null
  fingerprint_groups: string | null
  pairing: boolean
  connected: boolean
  signed_in_as: string | null
  connected_to: string | null
  saved_host: SavedHostView | null
  lost: boolean
  lost_reason: string | null
  connected_people: Seat[]
}

export interface ImportMapping {
  date_column?: string
  description_column?: string
  amount_column?: string
  debit_column?: string | null
  credit_column?: string | null
  category_column?: string | null
  date_format?: string
  has_header?: boolean
  skip_rows?: number
}

export interface ImportResult {
  imported: Transaction[]
  skipped_duplicates: number
  errors: string[]
}

export interface KeptAccessUrl {
  kept: boolean
}

export interface LeaseArgs {
  kind: LeaseKind
  recordId: string
}

export interface Mark {
  run: string
  seq: number
}

export interface MonthlyTrend {
  month: string
  year: number
  income: Money
  expenses: Money
  net: Money
}

export interface NewUser {
  login: string
  displayName: string
  password: string
  isOwner?: boolean
  grants?: Partial<Record<Area, Access>>
}

export interface Notice {
  kind: NoticeKind
  area?: Area
  record_kind?: string
  record_id?: string
  holder?: string
  closed_by?: string
}

export interface OpenDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
  multiple?: boolean
  directory?: boolean
}

export interface OwnPassword {
  currentPassword: string
  newPassword: string
}

export interface PairRequest {
  address: string
  code: string
  label: string
}

export interface Person {
  id: string
  login: string
  display_name: string
  is_owner: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
  grants: Partial<Record<Area, Access>>
}

export interface RawTransaction {
  date: string
  description: string
  amount: string
  debit: string | null
  credit: string | null
  category: string | null
}

export interface RecurringTransaction {
  id: string
  account_id: string
  transaction_type: TransactionType
  amount: Money
  description: string
  category_id: string | null
  payee: string | null
  frequency: RecurrenceFrequency
  start_date: string
  end_date: string | null
  next_occurrence: string
  day_of_month: number | null
  day_of_week: number | null
  auto_post: boolean
  reminder_days: number | null
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
}

export interface Reopened {
  closed: boolean
}

export interface ResponseBody {
  data: string
}

export interface RestoreReport {
  version: string
  created_at: string
  app_version: string
  account_count: number
  transaction_count: number
  category_count: number
  changes: string[]
}

export interface Revoked {
  revoked: boolean
}

export interface SaveDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
}

export interface SavedHostView {
  address: string
  fingerprint_groups: string
  label: string
  last_login: string | null
}

export interface SavingsGoal {
  id: string
  name: string
  goal_type: GoalType
  target_amount: Money
  current_amount: Money
  target_date: string | null
  account_id: string | null
  color: string
  icon: string | null
  notes: string | null
  status: GoalStatus
  created_at: string
  updated_at: string
  row_version: number
}

export interface SavingsSummary {
  total_yearly_savings: Money
  total_monthly_savings: Money
  cancelled_count: number
  cancelled_subscriptions: CancelledSubscription[]
}

export interface Seat {
  person: string
  computer: string
  connected_at: string
  last_active_at: string
}

export interface SentResponse {
  status: number
  statusText: string
  url: string
  headers: string[][]
  rid: number
}

export interface SpendingByCategory {
  category_id: string
  category_name: string
  category_color: string
  total: Money
  percentage: number
  transaction_count: number
}

export interface SplitPart {
  amount: MoneyInput
  category_id?: string | null
  description?: string | null
}

export interface Transaction {
  id: string
  account_id: string
  transaction_type: TransactionType
  amount: Money
  date: string
  description: string
  category_id: string | null
  payee: string | null
  notes: string | null
  status: TransactionStatus
  is_split: boolean
  parent_transaction_id: string | null
  recurring_id: string | null
  transfer_account_id: string | null
  transfer_pair_id: string | null
  imported_id: string | null
  created_at: string
  updated_at: string
  row_version: number
}

export interface TransactionFilter {
  account_ids?: string[] | null
  category_ids?: string[] | null
  transaction_types?: TransactionType[] | null
  start_date?: string | null
  end_date?: string | null
  min_amount?: MoneyInput | null
  max_amount?: MoneyInput | null
  search_text?: string | null
  status?: TransactionStatus[] | null
}

export interface TransferResult {
  from_transaction_id: string
  to_transaction_id: string
  transfer_pair_id: string
}

export interface UpcomingRecurring {
  recurring: RecurringTransaction
  next_date: string
  days_until: number
  category_name: string | null
  account_name: string
}

export interface UpdateAccountRequest {
  id: string
  name?: string | null
  account_type?: AccountType | null
  starting_balance?: MoneyInput | null
  balance?: MoneyInput | null
  currency?: string | null
  institution?: string | null
  account_number_last4?: string | null
  is_active?: boolean | null
}

export interface UpdateBudgetRequest {
  id: string
  name?: string | null
  amount?: MoneyInput | null
  period?: BudgetPeriod | null
  start_date?: string | null
  end_date?: string | null
  rollover?: boolean | null
  is_active?: boolean | null
}

export interface UpdateCategoryRequest {
  id: string
  name?: string | null
  color?: string | null
  icon?: string | null
  parent_id?: string | null
  is_active?: boolean | null
}

export interface UpdateGoalRequest {
  id: string
  name?: string | null
  target_amount?: MoneyInput | null
  current_amount?: MoneyInput | null
  target_date?: string | null
  account_id?: string | null
  color?: string | null
  icon?: string | null
  notes?: string | null
  status?: GoalStatus | null
}

export interface UpdateRecurringRequest {
  id: string
  account_id?: string | null
  transaction_type?: TransactionType | null
  amount?: MoneyInput | null
  description?: string | null
  category_id?: string | null
  payee?: string | null
  frequency?: RecurrenceFrequency | null
  next_occurrence?: string | null
  end_date?: string | null
  day_of_month?: number | null
  auto_post?: boolean | null
  reminder_days?: number | null
  is_active?: boolean | null
}

export interface UpdateTransactionRequest {
  id: string
  account_id?: string | null
  transaction_type?: TransactionType | null
  amount?: MoneyInput | null
  date?: string | null
  description?: string | null
  category_id?: string | null
  payee?: string | null
  notes?: string | null
  status?: TransactionStatus | null
  is_split?: boolean | null
}

export interface Updated {
  updated: boolean
}

export interface User {
  id: string
  login: string
  display_name: string
  is_owner: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
}

export interface UserActive {
  userId: string
  isActive: boolean
}

export interface UserCategoryRule {
  id: string
  pattern: string
  category_id: string
  category_name: string
  created_at: string
}

export interface UserGrants {
  userId: string
  grants: Partial<Record<Area, Access>>
  isOwner?: boolean | null
}

export interface UserId {
  userId: string
}

export interface UserPassword {
  userId: string
  newPassword: string
}

// The keys of each type above, in its order.
export const recordKeys = {
  Account: ['id', 'name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4', 'is_active', 'created_at', 'updated_at', 'row_version'],
  AutoCategorizeResult: ['total_categorized', 'breakdown'],
  BackupMetadata: ['version', 'created_at', 'app_version', 'account_count', 'transaction_count', 'category_count'],
  BatchCategorizeResult: ['total_updated', 'keyword', 'rule_saved'],
  BillReminder: ['recurring_id', 'description', 'amount', 'due_date', 'days_until', 'transaction_type', 'account_name', 'category_name'],
  Budget: ['id', 'name', 'category_id', 'amount', 'period', 'start_date', 'end_date', 'rollover', 'is_active', 'created_at', 'updated_at', 'row_version'],
  BudgetStatus: ['budget', 'category_name', 'category_color', 'spent', 'remaining', 'percentage_used', 'period_start', 'period_end', 'is_over_budget'],
  CalendarEvent: ['id', 'title', 'date', 'amount', 'transaction_type', 'category_name', 'category_color', 'is_recurring', 'account_name', 'recurring_id'],
  CancelledSubscription: ['id', 'recurring_id', 'description', 'amount', 'frequency', 'cancelled_at', 'reason', 'estimated_yearly_savings', 'created_at'],
  CashFlowReport: ['period_start', 'period_end', 'total_income', 'total_expenses', 'net_cash_flow', 'income_by_category', 'expenses_by_category', 'daily_balances'],
  CatchUpArgs: ['mark'],
  CatchUpReply: ['mark', 'notices', 'status'],
  Category: ['id', 'name', 'category_type', 'color', 'icon', 'parent_id', 'is_system', 'is_active', 'created_at', 'updated_at', 'row_version'],
  CategoryBreakdown: ['category_id', 'category_name', 'count'],
  CategoryRule: ['id', 'category_id', 'pattern', 'field', 'is_regex', 'priority', 'created_at'],
  ClosedSign: ['closed_by', 'closed_by_id', 'closed_at'],
  ConnectRequest: ['login', 'password', 'address'],
  CreateAccountRequest: ['name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4'],
  CreateBudgetRequest: ['name', 'category_id', 'amount', 'period', 'start_date', 'end_date', 'rollover'],
  CreateCategoryRequest: ['name', 'category_type', 'color', 'icon', 'parent_id'],
  CreateGoalRequest: ['name', 'goal_type', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes'],
  CreateRecurringRequest: ['account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'start_date', 'end_date', 'day_of_month', 'auto_post', 'reminder_days'],
  CreateTransactionRequest: ['account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'transfer_account_id', 'parent_transaction_id'],
  CreateTransferRequest: ['from_account_id', 'to_account_id', 'amount', 'date', 'description', 'notes'],
  DailyBalance: ['date', 'balance', 'income', 'expenses'],
  Deleted: ['deleted'],
  DetectedRecurring: ['description', 'payee', 'frequency', 'average_amount', 'amount_is_consistent', 'transaction_type', 'occurrence_count', 'occurrence_dates', 'typical_day_of_month', 'confidence', 'account_id', 'category_id', 'suggested_category_id'],
  DetectedRecurringInput: ['description', 'payee', 'frequency', 'average_amount', 'amount_is_consistent', 'transaction_type', 'occurrence_count', 'occurrence_dates', 'typical_day_of_month', 'confidence', 'account_id', 'category_id', 'suggested_category_id'],
  Device: ['id', 'label', 'paired_at', 'last_seen_at', 'is_revoked'],
  DeviceId: ['deviceId'],
  DialogFilter: ['name', 'extensions'],
  EncryptionStatus: ['enabled', 'unlocked'],
  FoundHost: ['computer', 'address', 'fingerprint_groups'],
  Held: ['held'],
  Holder: ['recordId', 'holder'],
  HoldersArgs: ['kind'],
  HostingStatus: ['hosting', 'address', 'addresses', 'fingerprint', 'fingerprint_groups', 'pairing', 'connected', 'signed_in_as', 'connected_to', 'saved_host', 'lost', 'lost_reason', 'connected_people'],
  ImportMapping: ['date_column', 'description_column', 'amount_column', 'debit_column', 'credit_column', 'category_column', 'date_format', 'has_header', 'skip_rows'],
  ImportResult: ['imported', 'skipped_duplicates', 'errors'],
  KeptAccessUrl: ['kept'],
  LeaseArgs: ['kind', 'recordId'],
  Mark: ['run', 'seq'],
  MonthlyTrend: ['month', 'year', 'income', 'expenses', 'net'],
  NewUser: ['login', 'displayName', 'password', 'isOwner', 'grants'],
  Notice: ['kind', 'area', 'record_kind', 'record_id', 'holder', 'closed_by'],
  OpenDialogOptions: ['title', 'defaultPath', 'filters', 'multiple', 'directory'],
  OwnPassword: ['currentPassword', 'newPassword'],
  PairRequest: ['address', 'code', 'label'],
  Person: ['id', 'login', 'display_name', 'is_owner', 'is_active', 'created_at', 'updated_at', 'row_version', 'grants'],
  RawTransaction: ['date', 'description', 'amount', 'debit', 'credit', 'category'],
  RecurringTransaction: ['id', 'account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'start_date', 'end_date', 'next_occurrence', 'day_of_month', 'day_of_week', 'auto_post', 'reminder_days', 'is_active', 'created_at', 'updated_at', 'row_version'],
  Reopened: ['closed'],
  ResponseBody: ['data'],
  RestoreReport: ['version', 'created_at', 'app_version', 'account_count', 'transaction_count', 'category_count', 'changes'],
  Revoked: ['revoked'],
  SaveDialogOptions: ['title', 'defaultPath', 'filters'],
  SavedHostView: ['address', 'fingerprint_groups', 'label', 'last_login'],
  SavingsGoal: ['id', 'name', 'goal_type', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes', 'status', 'created_at', 'updated_at', 'row_version'],
  SavingsSummary: ['total_yearly_savings', 'total_monthly_savings', 'cancelled_count', 'cancelled_subscriptions'],
  Seat: ['person', 'computer', 'connected_at', 'last_active_at'],
  SentResponse: ['status', 'statusText', 'url', 'headers', 'rid'],
  SpendingByCategory: ['category_id', 'category_name', 'category_color', 'total', 'percentage', 'transaction_count'],
  SplitPart: ['amount', 'category_id', 'description'],
  Transaction: ['id', 'account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'is_split', 'parent_transaction_id', 'recurring_id', 'transfer_account_id', 'transfer_pair_id', 'imported_id', 'created_at', 'updated_at', 'row_version'],
  TransactionFilter: ['account_ids', 'category_ids', 'transaction_types', 'start_date', 'end_date', 'min_amount', 'max_amount', 'search_text', 'status'],
  TransferResult: ['from_transaction_id', 'to_transaction_id', 'transfer_pair_id'],
  UpcomingRecurring: ['recurring', 'next_date', 'days_until', 'category_name', 'account_name'],
  UpdateAccountRequest: ['id', 'name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4', 'is_active'],
  UpdateBudgetRequest: ['id', 'name', 'amount', 'period', 'start_date', 'end_date', 'rollover', 'is_active'],
  UpdateCategoryRequest: ['id', 'name', 'color', 'icon', 'parent_id', 'is_active'],
  UpdateGoalRequest: ['id', 'name', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes', 'status'],
  UpdateRecurringRequest: ['id', 'account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'next_occurrence', 'end_date', 'day_of_month', 'auto_post', 'reminder_days', 'is_active'],
  UpdateTransactionRequest: ['id', 'account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'is_split'],
  Updated: ['updated'],
  User: ['id', 'login', 'display_name', 'is_owner', 'is_active', 'created_at', 'updated_at', 'row_version'],
  UserActive: ['userId', 'isActive'],
  UserCategoryRule: ['id', 'pattern', 'category_id', 'category_name', 'created_at'],
  UserGrants: ['userId', 'grants', 'isOwner'],
  UserId: ['userId'],
  UserPassword: ['userId', 'newPassword'],
} as const

// A refusal of an operation, as the boundary writes it: its kind, then that
// kind's own details.
export type Refusal =
  | { kind: 'unknown_command'; command: string }
  | { kind: 'denied'; actor: string; area: Area; needed: Access; held: Access }
  | { kind: 'stale'; record: string; expected: number; actual: number }
  | { kind: 'busy'; record: string; holder: string }
  | { kind: 'maintenance'; closed_by: string }
  | { kind: 'invalid'; message: string }
  | { kind: 'internal'; message: string }

// The router's reply to every operation: the operation's value, or its
// refusal with the sentence to show.
export type RoutedReply<V = unknown> =
  | { status: 'ok'; value: V }
  | { status: 'err'; error: Refusal; sentence: string }
