import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as api from '../api/money'
import type { CreateTransactionRequest, Transaction, TransactionFilter, UpdateTransactionRequest } from '../api/types'
import { newestFirst } from '../lib/transactionList'
import { readInto, replaceById, track } from './common'

export const useTransactionsStore = defineStore('transactions', () => {
  // shallowRef: a budget holds many thousands of rows, and nothing edits a
  // row in place; every change replaces the list.
  const transactions = shallowRef<Transaction[]>([])
  const filter = ref<TransactionFilter>({})
  const loading = ref(false)
  const error = ref<string | null>(null)
  // Why the last listing could not be loaded, shown in place of the list:
  // an empty list would read as a budget without transactions.
  const loadError = ref<string | null>(null)

  // Newest date first; equal dates keep the core's order. "YYYY-MM-DD" text
  // sorts as its dates do, and Array.prototype.sort is stable. The core
  // already lists newest first, so a list found in order is taken as it is.
  const sortedTransactions = computed(() => newestFirst(transactions.value))
  const recentTransactions = computed(() => sortedTransactions.value.slice(0, 10))
  const transactionsByDate = computed(() => {
    const groups: Record<string, Transaction[]> = {}
    for (const t of transactions.value) (groups[t.date] ??= []).push(t)
    return groups
  })

  async function fetchTransactions(next?: TransactionFilter): Promise<void> {
    if (next) filter.value = next
    await readInto(transactions, loadError, () => track(loading, error, () => api.getTransactions(filter.value)))
  }

  async function createTransaction(request: CreateTransactionRequest): Promise<Transaction> {
    const created = await track(loading, error, () => api.createTransaction(request))
    transactions.value = [created, ...transactions.value]
    return created
  }

  async function updateTransaction(request: UpdateTransactionRequest, expected?: number | null): Promise<Transaction> {
    const updated = await track(loading, error, () => api.updateTransaction(request, expected))
    transactions.value = replaceById(transactions.value, updated)
    return updated
  }

  // The core deletes a transfer's other half with it (the two share a pair
  // id), so both leave the list.
  async function deleteTransaction(id: string): Promise<void> {
    const pair = transactions.value.find((t) => t.id === id)?.transfer_pair_id
    await track(loading, error, () => api.deleteTransaction(id))
    transactions.value = transactions.value.filter((t) => t.id !== id && !(pair && t.transfer_pair_id === pair))
  }

  function setFilter(next: TransactionFilter): void {
    filter.value = next
  }

  function clearFilter(): void {
    filter.value = {}
  }

  return {
    transactions,
    filter,
    loading,
    error,
    loadError,
    sortedTransactions,
    recentTransactions,
    transactionsByDate,
    fetchTransactions,
    createTransaction,
    updateTransaction,
    deleteTransaction,
    setFilter,
    clearFilter,
  }
})
