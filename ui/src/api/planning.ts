// Typed wrappers of the planning area: budgets, goals and recurring items.
export {
  getBudgets, getBudgetStatus, createBudget, updateBudget, deleteBudget, getUpcomingRecurring,
  getGoals, getGoal, createGoal, updateGoal, updateGoalProgress, deleteGoal,
  getRecurring, getRecurringById, createRecurring, updateRecurring, deactivateRecurring,
  detectRecurringPatterns, createRecurringFromDetected, getSavingsSummary,
} from '../lib/api'
