// The records and requests the ledger screens exchange with the core, as
// JSON carries them: money is decimal text (a number is accepted on input),
// dates are "YYYY-MM-DD", enumerations lower snake_case.

export type Money = string
export type MoneyInput = string | number

export type AccountType = 'checking' | 'savings' | 'credit_card' | 'cash' | 'investment' | 'loan' | 'other'
export type TransactionType = 'income' | 'expense' | 'transfer'
export type TransactionStatus = 'pending' | 'cleared' | 'reconciled' | 'void'
export type CategoryType = 'income' | 'expense'
export type HoldKind = 'account' | 'budget' | 'category' | 'goal'

export interface Account {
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

export interface Transaction {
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
  row_version: number
}

export interface Category {
  id: string
  name: string
  category_type: CategoryType
  color: string
  parent_id?: string | null
  is_system: boolean
  is_active: boolean
  row_version: number
}

export interface Budget {
  id: string
  name: string
  category_id: string
  amount: Money
  period: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  start_date: string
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

export interface RecurringTransaction {
  id: string
  account_id: string
  transaction_type: TransactionType
  amount: Money
  description: string
  category_id?: string | null
  payee?: string | null
  frequency: string
  next_occurrence: string
  end_date?: string | null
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
  start_date?: string
  end_date?: string
}

export interface CreateAccountRequest {
  name: string
  account_type: AccountType
  balance: MoneyInput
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

export interface CreateBudgetRequest {
  name: string
  category_id: string
  amount: MoneyInput
  period: Budget['period']
  start_date: string
  rollover?: boolean
}

export interface UpdateBudgetRequest {
  id: string
  name?: string
  amount?: MoneyInput
  period?: Budget['period']
  start_date?: string
  rollover?: boolean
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

export interface Deleted {
  deleted: boolean
}

export type GoalType = 'savings' | 'debt_payoff' | 'purchase' | 'emergency' | 'custom'
export type GoalStatus = 'active' | 'completed' | 'paused' | 'cancelled'

export interface SavingsGoal {
  id: string
  name: string
  goal_type: GoalType
  target_amount: Money
  current_amount: Money
  target_date?: string | null
  color?: string | null
  notes?: string | null
  status: GoalStatus
  row_version: number
}

export interface CreateGoalRequest {
  name: string
  goal_type: GoalType
  target_amount: MoneyInput
  current_amount: MoneyInput
  target_date?: string
  color: string
  notes?: string
}

export interface UpdateGoalRequest {
  id: string
  name?: string
  goal_type?: GoalType
  target_amount?: MoneyInput
  current_amount?: MoneyInput
  target_date?: string | null
  color?: string
  notes?: string | null
}

export interface CreateRecurringRequest {
  account_id: string
  transaction_type: TransactionType
  amount: MoneyInput
  description: string
  frequency: string
  start_date: string
  day_of_month?: number
}

export interface UpdateRecurringRequest {
  id: string
  description?: string
  amount?: MoneyInput
  transaction_type?: TransactionType
  account_id?: string
  category_id?: string | null
  payee?: string | null
  frequency?: string
  next_occurrence?: string
  end_date?: string | null
  day_of_month?: number | null
}

export interface CancelledSubscription {
  id: string
  recurring_id: string
  description: string
  amount: Money
  frequency: string
  cancelled_at: string
  reason?: string | null
  estimated_yearly_savings: Money
  created_at: string
}

export interface SavingsSummary {
  total_yearly_savings: Money
  total_monthly_savings: Money
  cancelled_count: number
  cancelled_subscriptions: CancelledSubscription[]
}

export interface DetectedRecurring {
  description: string
  payee?: string | null
  frequency: string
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

export interface UpdateCategoryRequest {
  id: string
  name?: string
  color?: string
  icon?: string
  parent_id?: string
}
