// Typed wrappers of the planning area that the shared stores use.
import * as client from '../lib/api'
import type { Budget, BudgetStatus, CreateBudgetRequest, Deleted, UpcomingRecurring, UpdateBudgetRequest } from './types'

export const getBudgets = client.getBudgets as () => Promise<Budget[]>
export const getBudgetStatus = client.getBudgetStatus as (asOfDate?: string | null) => Promise<BudgetStatus[]>
export const createBudget = client.createBudget as (request: CreateBudgetRequest) => Promise<Budget>
export const updateBudget = client.updateBudget as (request: UpdateBudgetRequest, expected?: number | null) => Promise<Budget>
export const deleteBudget = client.deleteBudget as (id: string) => Promise<Deleted>
export const getUpcomingRecurring = client.getUpcomingRecurring as (days: number) => Promise<UpcomingRecurring[]>
