// The keys of each record and request, as lists a program can read: the
// lists are records.ts's own (made from the core's field tables), the test
// beside this file holds them against the field tables as the core's sources
// write them, and the types below hold them against the names types.ts gives
// the records, so a list and its type cannot part.
import { recordKeys } from './records'
import type * as T from './types'

// A list naming every key of R and nothing else (in any order).
type Missing<R, L extends readonly PropertyKey[]> = Exclude<keyof R, L[number]>
function keysOf<R>() {
  return <const L extends readonly (keyof R & string)[]>(
    list: L & ([Missing<R, L>] extends [never] ? unknown : { missing: Missing<R, L> }),
  ): L => list
}

export const fields = {
  Account: keysOf<T.Account>()(recordKeys.Account),
  CreateAccountRequest: keysOf<T.CreateAccountRequest>()(recordKeys.CreateAccountRequest),
  UpdateAccountRequest: keysOf<T.UpdateAccountRequest>()(recordKeys.UpdateAccountRequest),
  Budget: keysOf<T.Budget>()(recordKeys.Budget),
  CreateBudgetRequest: keysOf<T.CreateBudgetRequest>()(recordKeys.CreateBudgetRequest),
  UpdateBudgetRequest: keysOf<T.UpdateBudgetRequest>()(recordKeys.UpdateBudgetRequest),
  BudgetStatus: keysOf<T.BudgetStatus>()(recordKeys.BudgetStatus),
  CalendarEvent: keysOf<T.CalendarEvent>()(recordKeys.CalendarEvent),
  CancelledSubscription: keysOf<T.CancelledSubscription>()(recordKeys.CancelledSubscription),
  Category: keysOf<T.Category>()(recordKeys.Category),
  CreateCategoryRequest: keysOf<T.CreateCategoryRequest>()(recordKeys.CreateCategoryRequest),
  UpdateCategoryRequest: keysOf<T.UpdateCategoryRequest>()(recordKeys.UpdateCategoryRequest),
  CategoryRule: keysOf<T.CategoryRule>()(recordKeys.CategoryRule),
  RecurringTransaction: keysOf<T.RecurringTransaction>()(recordKeys.RecurringTransaction),
  CreateRecurringRequest: keysOf<T.CreateRecurringRequest>()(recordKeys.CreateRecurringRequest),
  UpdateRecurringRequest: keysOf<T.UpdateRecurringRequest>()(recordKeys.UpdateRecurringRequest),
  SavingsGoal: keysOf<T.SavingsGoal>()(recordKeys.SavingsGoal),
  CreateGoalRequest: keysOf<T.CreateGoalRequest>()(recordKeys.CreateGoalRequest),
  UpdateGoalRequest: keysOf<T.UpdateGoalRequest>()(recordKeys.UpdateGoalRequest),
  SavingsSummary: keysOf<T.SavingsSummary>()(recordKeys.SavingsSummary),
  Transaction: keysOf<T.Transaction>()(recordKeys.Transaction),
  CreateTransactionRequest: keysOf<T.CreateTransactionRequest>()(recordKeys.CreateTransactionRequest),
  UpdateTransactionRequest: keysOf<T.UpdateTransactionRequest>()(recordKeys.UpdateTransactionRequest),
  TransactionFilter: keysOf<T.TransactionFilter>()(recordKeys.TransactionFilter),
  CreateTransferRequest: keysOf<T.CreateTransferRequest>()(recordKeys.CreateTransferRequest),
  TransferResult: keysOf<T.TransferResult>()(recordKeys.TransferResult),
  SplitPart: keysOf<T.SplitPart>()(recordKeys.SplitPart),
  UpcomingRecurring: keysOf<T.UpcomingRecurring>()(recordKeys.UpcomingRecurring),
}
