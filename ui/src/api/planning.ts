// Typed wrappers of the planning area that the shared stores use.
import * as client from '../lib/api'
import type { Budget, BudgetStatus, CreateBudgetRequest, Deleted, UpcomingRecurring, UpdateBudgetRequest } from './types'

export const getBudgets = client.getBudgets as () => Promise<Budget[]>
export const getBudgetStatus = client.getBudgetStatus as (asOfDate?: string | null) => Promise<BudgetStatus[]>
export const createBudget = client.createBudget as (request: CreateBudgetRequest) => Promise<Budget>
export const updateBudget = client.updateBudget as (request: UpdateBudgetRequest, expected?: number | null) => Promise<Budget>
export const deleteBudget = client.deleteBudget as (id: string) => Promise<Deleted>
export const getUpcomingRecurring = client.getUpcomingRecurring as (days: number) => Promise<UpcomingRecurring[]>

import type {
  CancelledSubscription, CreateGoalRequest, CreateRecurringRequest, DetectedRecurring, RecurringTransaction,
  SavingsGoal, SavingsSummary, UpdateGoalRequest, UpdateRecurringRequest,
} from './types'

export const getGoals = client.getGoals as () => Promise<SavingsGoal[]>
export const getGoal = client.getGoal as (id: string) => Promise<SavingsGoal>
export const createGoal = client.createGoal as (request: CreateGoalRequest) => Promise<SavingsGoal>
export const updateGoal = client.updateGoal as (request: UpdateGoalRequest, expected?: number | null) => Promise<SavingsGoal>
export const updateGoalProgress = client.updateGoalProgress as (id: string, amount: string) => Promise<unknown>
export const deleteGoal = client.deleteGoal as (id: string) => Promise<Deleted>

export const getRecurring = client.getRecurring as () => Promise<RecurringTransaction[]>
export const getRecurringById = client.getRecurringById as (id: string) => Promise<RecurringTransaction>
export const createRecurring = client.createRecurring as (request: CreateRecurringRequest) => Promise<RecurringTransaction>
export const updateRecurring = client.updateRecurring as (
  request: UpdateRecurringRequest,
  expected?: number | null,
) => Promise<RecurringTransaction>
export const deactivateRecurring = client.deactivateRecurring as (id: string, reason?: string | null) => Promise<CancelledSubscription>
export const detectRecurringPatterns = client.detectRecurringPatterns as () => Promise<DetectedRecurring[]>
export const createRecurringFromDetected = client.createRecurringFromDetected as (detected: DetectedRecurring) => Promise<RecurringTransaction>
export const getSavingsSummary = client.getSavingsSummary as () => Promise<SavingsSummary>
