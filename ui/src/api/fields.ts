// The keys of each record and request, as lists a program can read: the
// test beside this file holds them against the core's field tables, and the
// types below hold them against the interfaces in types.ts, so a field
// added on either side without the other fails one of the two.
import type * as T from './types'

// A list naming every key of R and nothing else (in any order).
type Missing<R, L extends readonly PropertyKey[]> = Exclude<keyof R, L[number]>
function keysOf<R>() {
  return <const L extends readonly (keyof R & string)[]>(
    list: L & ([Missing<R, L>] extends [never] ? unknown : { missing: Missing<R, L> }),
  ): L => list
}

export const fields = {
  Account: keysOf<T.Account>()(['id', 'name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4', 'is_active', 'created_at', 'updated_at', 'row_version']),
  CreateAccountRequest: keysOf<T.CreateAccountRequest>()(['name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4']),
  UpdateAccountRequest: keysOf<T.UpdateAccountRequest>()(['id', 'name', 'account_type', 'starting_balance', 'balance', 'currency', 'institution', 'account_number_last4', 'is_active']),
  Budget: keysOf<T.Budget>()(['id', 'name', 'category_id', 'amount', 'period', 'start_date', 'end_date', 'rollover', 'is_active', 'created_at', 'updated_at', 'row_version']),
  CreateBudgetRequest: keysOf<T.CreateBudgetRequest>()(['name', 'category_id', 'amount', 'period', 'start_date', 'end_date', 'rollover']),
  UpdateBudgetRequest: keysOf<T.UpdateBudgetRequest>()(['id', 'name', 'amount', 'period', 'start_date', 'end_date', 'rollover', 'is_active']),
  BudgetStatus: keysOf<T.BudgetStatus>()(['budget', 'category_name', 'category_color', 'spent', 'remaining', 'percentage_used', 'period_start', 'period_end', 'is_over_budget']),
  CalendarEvent: keysOf<T.CalendarEvent>()(['id', 'title', 'date', 'amount', 'transaction_type', 'category_name', 'category_color', 'is_recurring', 'account_name', 'recurring_id']),
  CancelledSubscription: keysOf<T.CancelledSubscription>()(['id', 'recurring_id', 'description', 'amount', 'frequency', 'cancelled_at', 'reason', 'estimated_yearly_savings', 'created_at']),
  Category: keysOf<T.Category>()(['id', 'name', 'category_type', 'color', 'icon', 'parent_id', 'is_system', 'is_active', 'created_at', 'updated_at', 'row_version']),
  CreateCategoryRequest: keysOf<T.CreateCategoryRequest>()(['name', 'category_type', 'color', 'icon', 'parent_id']),
  UpdateCategoryRequest: keysOf<T.UpdateCategoryRequest>()(['id', 'name', 'color', 'icon', 'parent_id', 'is_active']),
  CategoryRule: keysOf<T.CategoryRule>()(['id', 'category_id', 'pattern', 'field', 'is_regex', 'priority', 'created_at']),
  RecurringTransaction: keysOf<T.RecurringTransaction>()(['id', 'account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'start_date', 'end_date', 'next_occurrence', 'day_of_month', 'day_of_week', 'auto_post', 'reminder_days', 'is_active', 'created_at', 'updated_at', 'row_version']),
  CreateRecurringRequest: keysOf<T.CreateRecurringRequest>()(['account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'start_date', 'end_date', 'day_of_month', 'auto_post', 'reminder_days']),
  UpdateRecurringRequest: keysOf<T.UpdateRecurringRequest>()(['id', 'account_id', 'transaction_type', 'amount', 'description', 'category_id', 'payee', 'frequency', 'next_occurrence', 'end_date', 'day_of_month', 'auto_post', 'reminder_days', 'is_active']),
  SavingsGoal: keysOf<T.SavingsGoal>()(['id', 'name', 'goal_type', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes', 'status', 'created_at', 'updated_at', 'row_version']),
  CreateGoalRequest: keysOf<T.CreateGoalRequest>()(['name', 'goal_type', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes']),
  UpdateGoalRequest: keysOf<T.UpdateGoalRequest>()(['id', 'name', 'target_amount', 'current_amount', 'target_date', 'account_id', 'color', 'icon', 'notes', 'status']),
  SavingsSummary: keysOf<T.SavingsSummary>()(['total_yearly_savings', 'total_monthly_savings', 'cancelled_count', 'cancelled_subscriptions']),
  Transaction: keysOf<T.Transaction>()(['id', 'account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'is_split', 'parent_transaction_id', 'recurring_id', 'transfer_account_id', 'transfer_pair_id', 'imported_id', 'created_at', 'updated_at', 'row_version']),
  CreateTransactionRequest: keysOf<T.CreateTransactionRequest>()(['account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'transfer_account_id', 'parent_transaction_id']),
  UpdateTransactionRequest: keysOf<T.UpdateTransactionRequest>()(['id', 'account_id', 'transaction_type', 'amount', 'date', 'description', 'category_id', 'payee', 'notes', 'status', 'is_split']),
  TransactionFilter: keysOf<T.TransactionFilter>()(['account_ids', 'category_ids', 'transaction_types', 'start_date', 'end_date', 'min_amount', 'max_amount', 'search_text', 'status']),
  CreateTransferRequest: keysOf<T.CreateTransferRequest>()(['from_account_id', 'to_account_id', 'amount', 'date', 'description', 'notes']),
  TransferResult: keysOf<T.TransferResult>()(['from_transaction_id', 'to_transaction_id', 'transfer_pair_id']),
  UpcomingRecurring: keysOf<T.UpcomingRecurring>()(['recurring', 'next_date', 'days_until', 'category_name', 'account_name']),
} as const
