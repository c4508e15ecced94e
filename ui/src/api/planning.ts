// Typed wrappers of the planning area that the shared stores use.
export {
  getBudgets, getBudgetStatus, createBudget, updateBudget, deleteBudget, getUpcomingRecurring,
} from '../lib/api'
