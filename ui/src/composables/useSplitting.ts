// Splitting a transaction into parts (the split dialog opens on `splitting`),
// and taking a split apart again. Either way the listing is read again, so
// the parts, or the one row again, show at once.
import { ref } from 'vue'
import type { Transaction } from '../api/types'
import { unsplitTransaction } from '../lib/api'
import { useTransactionsStore } from '../stores/transactions'

export function useSplitting() {
  const transactionsStore = useTransactionsStore()
  const splitting = ref<Transaction | null>(null)

  async function onSplit() {
    splitting.value = null
    await transactionsStore.fetchTransactions({})
  }

  async function removeSplit(t: Transaction) {
    if (!window.confirm('This will remove the split and delete all split parts. Continue?')) return
    try {
      await unsplitTransaction(t.id)
    } catch (e) {
      console.error('Failed to unsplit transaction:', e)
      window.alert('Failed to unsplit transaction.')
    }
    await transactionsStore.fetchTransactions({})
  }

  return { splitting, onSplit, removeSplit }
}
