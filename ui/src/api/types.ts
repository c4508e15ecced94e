// The records and requests exchanged with the core, as JSON carries them:
// money is decimal text (a number is accepted on input), dates are
// "YYYY-MM-DD", times ISO 8601 text, enumerations lower snake_case. Each
// record and request mirrors the core's field table of the same name
// (src/models/*.cpp); fields.ts lists their keys, and a test holds the two
// together. The stamps the core sends on every stored record (created_at,
// updated_at) are optional here, so a partial record (a new row shown
// before the core answers, a test fixture) still type-checks.

export type Money = string
export type MoneyInput = string | number

export type AccountType = 'checking' | 'savings' | 'credit_card' | 'cash' | 'investment' | 'loan' | 'other'
export type TransactionType = 'income' | 'expense' | 'transfer'
export type TransactionStatus = 'pending' | 'cleared' | 'reconciled' | 'void'
export type CategoryType = 'income' | 'expense'
export type HoldKind = 'account' | 'budget' | 'category' | 'goal'
export type BudgetPeriod = 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
export type Frequency = 'daily' | 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
export type GoalType = 'savings' | 'debt_payoff' | 'purchase' | 'emergency' | 'custom'
export type GoalStatus = 'active' | 'completed' | 'paused' | 'cancelled'

interface Stamps {
  created_at?: string
  updated_at?: string
}

export interface Account extends Stamps {
  id: string
  name: string
  account_type: AccountType
  starting_balance: Money
  balance: Money
  currency: string
  institution?: string | null
  account_number_last4?: string | null
  is_active: boolean
  row_version: number
}

export interface Transaction extends Stamps {
  id: string
  account_id: string
  transaction_type: TransactionType
  amount: Money
  date: string
  description: string
  category_id?: string | null
  payee?: string | null
  notes?: string | null
  status: TransactionStatus
  is_split: boolean
  parent_transaction_id?: string | null
  recurring_id?: string | null
  transfer_account_id?: string | null
  transfer_pair_id?: string | null
  imported_id?: string | null
  row_version: number
}

export interface Category extends Stamps {
  id: string
  name: string
  category_type: CategoryType
  color: string
  icon?: string | null
  parent_id?: string | null
  is_system: boolean
  is_active: boolean
  row_version: number
}

export interface Budget extends Stamps {
  id: string
  name: string
  category_id: string
  amount: Money
  period: BudgetPeriod
  start_date: string
  end_date?: string | null
  rollover: boolean
  is_active?: boolean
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

export interface RecurringTransaction extends Stamps {
  id: string
  account_id: string
  transaction_type: TransactionType
  amount: Money
  description: string
  category_id?: string | null
  payee?: string | null
  frequency: Frequency
  start_date?: string
  end_date?: string | null
  next_occurrence: string
  day_of_month?: number | null
  day_of_week?: number | null
  auto_post?: boolean
  reminder_days?: number | null
  is_active?: boolean
  row_version: number
}

export interface UpcomingRecurring {
  recurring: RecurringTransaction
  next_date: string
  days_until: number
  account_name: string
  category_name?: string | null
}

export interface CalendarEvent {
  id: string
  title: string
  date: string
  amount: Money
  transaction_type: TransactionType
  category_name?: string | null
  category_color?: string | null
  is_recurring: boolean
  account_name: string
  recurring_id?: string
}

export interface TransactionFilter {
  account_ids?: string[]
  category_ids?: string[]
  transaction_types?: TransactionType[]
  start_date?: string
  end_date?: string
  min_amount?: MoneyInput
  max_amount?: MoneyInput
  search_text?: string
  status?: TransactionStatus[]
}

// The opening balance is accepted as `balance` too, the name the screens
// use.
export interface CreateAccountRequest {
  name: string
  account_type: AccountType
  balance?: MoneyInput
  starting_balance?: MoneyInput
  currency?: string
  institution?: string
  account_number_last4?: string
}

export interface UpdateAccountRequest {
  id: string
  name?: string
  account_type?: AccountType
  starting_balance?: MoneyInput
  balance?: MoneyInput
  currency?: string
  institution?: string
  account_number_last4?: string
  is_active?: boolean
}

export interface CreateTransactionRequest {
  account_id: string
  transaction_type: TransactionType
  amount: MoneyInput
  date: string
  description: string
  category_id?: string
  payee?: string | null
  notes?: string | null
  status?: TransactionStatus
  transfer_account_id?: string
  parent_transaction_id?: string
}

export interface UpdateTransactionRequest {
  id: string
  account_id?: string
  transaction_type?: TransactionType
  amount?: MoneyInput
  date?: string
  description?: string
  category_id?: string
  payee?: string
  notes?: string
  status?: TransactionStatus
  is_split?: boolean
}

export interface CreateTransferRequest {
  from_account_id: string
  to_account_id: string
  amount: MoneyInput
  date: string
  description?: string
  notes?: string
}

export interface TransferResult {
  from_transaction_id: string
  to_transaction_id: string
  transfer_pair_id: string
}

export interface CreateCategoryRequest {
  name: string
  category_type: CategoryType
  color: string
  parent_id?: string
  icon?: string
}

export interface UpdateCategoryRequest {
  id: string
  name?: string
  color?: string
  icon?: string
  parent_id?: string
  is_active?: boolean
}

export interface CreateBudgetRequest {
  name: string
  category_id: string
  amount: MoneyInput
  period: BudgetPeriod
  start_date: string
  end_date?: string
  rollover?: boolean
}

export interface UpdateBudgetRequest {
  id: string
  name?: string
  amount?: MoneyInput
  period?: BudgetPeriod
  start_date?: string
  end_date?: string
  rollover?: boolean
  is_active?: boolean
}

export interface CategoryBreakdown {
  category_id: string
  category_name: string
  count: number
}

export interface AutoCategorizeResult {
  total_categorized: number
  breakdown: CategoryBreakdown[]
}

export interface BatchCategorizeResult {
  total_updated: number
  keyword: string
  rule_saved: boolean
}

export interface UserCategoryRule {
  id: string
  pattern: string
  category_id: string
  category_name: string
  created_at: string
}

export interface Held {
  held: boolean
}

// Who holds an edit lease on a record of one kind.
export interface Holder {
  recordId: string
  holder: string
}

export interface Deleted {
  deleted: boolean
}

export interface Updated {
  updated: boolean
}

export interface Revoked {
  revoked: boolean
}

export interface Reopened {
  closed: boolean
}

// Whether the password lock is on, and whether this run has unlocked it.
export interface EncryptionStatus {
  enabled: boolean
  unlocked: boolean
}

// Whether the system keychain kept the bank-data bridge's access URL;
// otherwise it lasts this run.
export interface KeptAccessUrl {
  kept: boolean
}

export interface CreateRecurringRequest {
  account_id: string
  transaction_type: TransactionType
  amount: MoneyInput
  description: string
  category_id?: string
  payee?: string
  frequency: Frequency
  start_date: string
  end_date?: string
  day_of_month?: number
  auto_post?: boolean
  reminder_days?: number
}

// The keys that can clear a field (category_id, payee, end_date,
// day_of_month, reminder_days) take null to clear it; left out, the field
// stays.
export interface UpdateRecurringRequest {
  id: string
  account_id?: string
  transaction_type?: TransactionType
  amount?: MoneyInput
  description?: string
  category_id?: string | null
  payee?: string | null
  frequency?: Frequency
  next_occurrence?: string
  end_date?: string | null
  day_of_month?: number | null
  auto_post?: boolean
  reminder_days?: number | null
  is_active?: boolean
}

export interface CancelledSubscription {
  id: string
  recurring_id: string
  description: string
  amount: Money
  frequency: Frequency
  cancelled_at: string
  reason?: string | null
  estimated_yearly_savings: Money
  created_at?: string
}

export interface SavingsSummary {
  total_yearly_savings: Money
  total_monthly_savings: Money
  cancelled_count: number
  cancelled_subscriptions: CancelledSubscription[]
}

export interface SavingsGoal extends Stamps {
  id: string
  name: string
  goal_type: GoalType
  target_amount: Money
  current_amount: Money
  target_date?: string | null
  account_id?: string | null
  color: string
  icon?: string | null
  notes?: string | null
  status: GoalStatus
  row_version: number
}

export interface CreateGoalRequest {
  name: string
  goal_type: GoalType
  target_amount: MoneyInput
  current_amount?: MoneyInput
  target_date?: string
  account_id?: string
  color?: string
  icon?: string
  notes?: string
}

export interface UpdateGoalRequest {
  id: string
  name?: string
  target_amount?: MoneyInput
  current_amount?: MoneyInput
  target_date?: string
  account_id?: string
  color?: string
  icon?: string
  notes?: string
  status?: GoalStatus
}

export interface CategoryRule {
  id: string
  category_id: string
  pattern: string
  field: string // "description" or "payee"
  is_regex: boolean
  priority: number
  created_at?: string
}

// A repeating pattern found in the transactions (the detector's table in
// src/services/recurring_detector.cpp).
export interface DetectedRecurring {
  description: string
  payee?: string | null
  frequency: Frequency
  average_amount: Money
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

// Sharing: the status the sharing commands answer, the hosts found on the
// network, and the news of a shared budget.
export interface Seat {
  person: string
  computer: string
  connected_at: string
  last_active_at: string
}

export interface SavedHostView {
  address: string
  fingerprint_groups: string
  label: string
  last_login: string | null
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

export interface FoundHost {
  computer: string
  address: string
  fingerprint_groups: string
}

export interface PairRequest {
  address: string
  code: string
  label: string
}

export interface ConnectRequest {
  login: string
  password: string
  address: string | null
}

export interface Mark {
  run: string
  seq: number
}

export type NoticeKind =
  'record_changed' | 'record_busy' | 'record_freed' | 'maintenance_on' | 'maintenance_off' | 'people_changed'

export interface Notice {
  kind: NoticeKind | string
  record_kind?: string | null
  record_id?: string | null
  holder?: string | null
  closed_by?: string | null
  [field: string]: unknown
}

export type CatchUpReply = { status: 'notices'; notices: Notice[]; mark: Mark } | { status: 'start_over'; mark: Mark }

// The people of a shared budget and what each may reach.
export type Area = 'money' | 'planning' | 'structure' | 'reports' | 'admin'
export type Access = 'read' | 'write'
export type Grants = Partial<Record<Area, Access>>

export interface Person {
  id: string
  login: string
  display_name: string
  is_owner: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
  grants: Grants
}

export interface CreatePersonRequest {
  login: string
  displayName: string
  password: string
  isOwner: boolean
  grants: Grants
}

export interface Device {
  id: string
  label: string
  paired_at: string
  last_seen_at: string | null
  is_revoked: boolean
}

export interface MaintenanceSign {
  closed_by: string
  closed_by_id: string
  closed_at: string
}

// Reports (the field tables of src/services/reports.cpp).
export interface SpendingByCategory {
  category_id: string
  category_name: string
  category_color: string
  total: Money
  percentage: number
  transaction_count: number
}

export interface MonthlyTrend {
  month: string
  year: number
  income: Money
  expenses: Money
  net: Money
}

export interface DailyBalance {
  date: string
  balance: Money
  income: Money
  expenses: Money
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

// A recurring item due within the days asked for. The amount is the item's
// own decimal text.
export interface BillReminder {
  recurring_id: string
  description: string
  amount: string
  due_date: string
  days_until: number
  transaction_type: TransactionType
  account_name: string
  category_name?: string | null
}

// What a backup file says of itself.
export interface BackupMetadata {
  version: string
  created_at: string
  app_version: string
  account_count: number
  transaction_count: number
  category_count: number
}

// Statement import: how the columns of a file are read, and the rows read
// before anything is stored. Every key of the mapping has a default.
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

export interface RawTransaction {
  date: string
  description: string
  amount: string
  debit?: string | null
  credit?: string | null
  category?: string | null
}

// What a statement import stored: the transactions made, in file order, the
// rows already stored before, and one sentence per row left out.
export interface ImportResult {
  imported: Transaction[]
  skipped_duplicates: number
  errors: string[]
}
