import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import * as api from '../api/planning'
import type { Budget, BudgetStatus, CreateBudgetRequest, UpdateBudgetRequest } from '../api/types'
import { readInto, replaceById, track } from './common'

const num = (v: unknown) => {
  const n = parseFloat(String(v))
  return Number.isFinite(n) ? n : 0
}

export const useBudgetsStore = defineStore('budgets', () => {
  const budgets = ref<Budget[]>([])
  const budgetStatus = ref<BudgetStatus[]>([])
  const loading = ref(false)
  const error = ref<string | null>(null)
  // Why the last read of each list could not be loaded (see readInto).
  const loadError = ref<string | null>(null)
  const statusLoadError = ref<string | null>(null)

  const activeBudgets = computed(() => budgets.value.filter((b) => b.is_active))
  const overBudgetItems = computed(() => budgetStatus.value.filter((s) => s.is_over_budget))
  const totalBudgeted = computed(() => budgetStatus.value.reduce((sum, s) => sum + num(s.budget.amount), 0))
  const totalSpent = computed(() => budgetStatus.value.reduce((sum, s) => sum + num(s.spent), 0))

  async function fetchBudgets(): Promise<void> {
    await readInto(budgets, loadError, () => track(loading, error, api.getBudgets))
  }

  async function fetchBudgetStatus(asOfDate?: string): Promise<void> {
    await readInto(budgetStatus, statusLoadError, () => track(loading, error, () => api.getBudgetStatus(asOfDate)))
  }

  async function createBudget(request: CreateBudgetRequest): Promise<Budget> {
    const created = await track(loading, error, () => api.createBudget(request))
    budgets.value = [...budgets.value, created]
    await fetchBudgetStatus()
    return created
  }

  async function updateBudget(request: UpdateBudgetRequest, expected?: number | null): Promise<Budget> {
    const updated = await track(loading, error, () => api.updateBudget(request, expected))
    budgets.value = replaceById(budgets.value, updated)
    await fetchBudgetStatus()
    return updated
  }

  async function deleteBudget(id: string): Promise<void> {
    await track(loading, error, () => api.deleteBudget(id))
    budgets.value = budgets.value.filter((b) => b.id !== id)
    await fetchBudgetStatus()
  }

  return {
    budgets,
    budgetStatus,
    loading,
    error,
    loadError,
    statusLoadError,
    activeBudgets,
    overBudgetItems,
    totalBudgeted,
    totalSpent,
    fetchBudgets,
    fetchBudgetStatus,
    createBudget,
    updateBudget,
    deleteBudget,
  }
})
