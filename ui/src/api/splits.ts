// Splitting a transaction into parts, written step by step (the core has no
// single change for it). A run that fails part-way takes back what it wrote,
// so a half-split transaction never lingers with a balance that counts
// neither the parent nor all of its parts.
import { parseMoney } from '../lib/money'
import { createTransaction, deleteTransaction, getTransaction, getTransactions, updateTransaction } from './money'
import type { Transaction } from './types'

export interface PartPlan {
  amount: string
  category_id?: string
  description?: string
}

export class SplitError extends Error {
  readonly cause: unknown
  constructor(message: string, cause: unknown) {
    super(message)
    this.name = 'SplitError'
    this.cause = cause
  }
}

export async function getSplitParts(parentId: string): Promise<Transaction[]> {
  const all = await getTransactions({})
  return all.filter((t) => t.parent_transaction_id === parentId)
}

function samePart(existing: Transaction, plan: PartPlan, parent: Transaction): boolean {
  return (
    parseMoney(existing.amount).equals(parseMoney(plan.amount)) &&
    (existing.category_id ?? undefined) === plan.category_id &&
    existing.description === (plan.description || parent.description)
  )
}

// Marks the parent split and creates its parts in order. Parts already
// stored for this parent (left by an earlier run whose clean-up failed) are
// reused when they match a planned part, and removed when they match none,
// so a retry never creates a part twice. On failure the parts created in
// this run are deleted and the mark is cleared (best effort, in that order),
// then the failure is passed on.
export async function splitTransaction(parentId: string, plans: PartPlan[]): Promise<Transaction[]> {
  const parent = await getTransaction(parentId)
  const leftover = await getSplitParts(parentId)
  const created: Transaction[] = []
  const result: Transaction[] = []
  try {
    await updateTransaction({ id: parent.id, is_split: true })
    for (const plan of plans) {
      const reuse = leftover.findIndex((t) => samePart(t, plan, parent))
      if (reuse >= 0) {
        result.push(leftover.splice(reuse, 1)[0])
        continue
      }
      const part = await createTransaction({
        account_id: parent.account_id,
        transaction_type: parent.transaction_type,
        date: parent.date,
        payee: parent.payee ?? undefined,
        status: parent.status,
        amount: plan.amount,
        ...(plan.category_id ? { category_id: plan.category_id } : {}),
        description: plan.description ? plan.description : parent.description,
        parent_transaction_id: parent.id,
      })
      created.push(part)
      result.push(part)
    }
    for (const stray of leftover) await deleteTransaction(stray.id)
    return result
  } catch (failure) {
    for (const part of created.reverse()) {
      await deleteTransaction(part.id).catch(() => {})
    }
    if (result.length === created.length) {
      // Nothing of an earlier run is kept, so the parent is whole again.
      await updateTransaction({ id: parent.id, is_split: false }).catch(() => {})
    }
    throw failure
  }
}

// Deletes the parts one after another, then clears the mark. When it stops
// part-way, the failure says how many parts are left.
export async function unsplitTransaction(parentId: string): Promise<void> {
  const parts = await getSplitParts(parentId)
  let left = parts.length
  try {
    for (const part of parts) {
      await deleteTransaction(part.id)
      left -= 1
    }
    await updateTransaction({ id: parentId, is_split: false })
  } catch (failure) {
    throw new SplitError(left === 1 ? '1 split part remains.' : `${left} split parts remain.`, failure)
  }
}
