import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as api from '../api/money'
import type { Account, CreateAccountRequest, UpdateAccountRequest } from '../api/types'
import { netWorth } from '../lib/accounts'
import { moneyToNumber } from '../lib/money'
import { byId, readInto, replaceById, track } from './common'

export const useAccountsStore = defineStore('accounts', () => {
  const accounts = shallowRef<Account[]>([])
  const loading = ref(false)
  const error = ref<string | null>(null)
  // Why the last listing could not be loaded (see readInto).
  const loadError = ref<string | null>(null)

  // Each balance with its own sign (see netWorth).
  const totalBalance = computed(() => moneyToNumber(netWorth(accounts.value)))
  const activeAccounts = computed(() => accounts.value.filter((a) => a.is_active))
  const accountsById = computed(() => byId(accounts.value))

  async function fetchAccounts(): Promise<void> {
    await readInto(accounts, loadError, () => track(loading, error, api.getAccounts))
  }

  async function createAccount(request: CreateAccountRequest): Promise<Account> {
    const created = await track(loading, error, () => api.createAccount(request))
    accounts.value = [...accounts.value, created]
    return created
  }

  async function updateAccount(request: UpdateAccountRequest, expected?: number | null): Promise<Account> {
    const updated = await track(loading, error, () => api.updateAccount(request, expected))
    accounts.value = replaceById(accounts.value, updated)
    return updated
  }

  async function deleteAccount(id: string): Promise<void> {
    await track(loading, error, () => api.deleteAccount(id))
    accounts.value = accounts.value.filter((a) => a.id !== id)
  }

  return {
    accounts,
    loading,
    error,
    loadError,
    totalBalance,
    activeAccounts,
    accountsById,
    fetchAccounts,
    createAccount,
    updateAccount,
    deleteAccount,
  }
})
