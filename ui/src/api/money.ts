// Typed wrappers of the money area: accounts, transactions, transfers and
// categorising. The command names live once, in the command client.
import * as client from '../lib/api'
import type {
  Account, AutoCategorizeResult, BatchCategorizeResult, CalendarEvent, CreateAccountRequest,
  CreateTransactionRequest, CreateTransferRequest, Deleted, Transaction, TransactionFilter, TransferResult,
  UpdateAccountRequest, UpdateTransactionRequest,
} from './types'

type Version = number | null | undefined

export const getAccounts = client.getAccounts as () => Promise<Account[]>
export const createAccount = client.createAccount as (request: CreateAccountRequest) => Promise<Account>
export const updateAccount = client.updateAccount as (request: UpdateAccountRequest, expected?: Version) => Promise<Account>
export const deleteAccount = client.deleteAccount as (id: string) => Promise<Deleted>

export const getTransactions = client.getTransactions as (filter?: TransactionFilter) => Promise<Transaction[]>
export const getTransaction = client.getTransaction as (id: string) => Promise<Transaction>
export const createTransaction = client.createTransaction as (request: CreateTransactionRequest) => Promise<Transaction>
export const updateTransaction = client.updateTransaction as (
  request: UpdateTransactionRequest,
  expected?: Version,
) => Promise<Transaction>
export const deleteTransaction = client.deleteTransaction as (id: string) => Promise<Deleted>
export const createTransfer = client.createTransfer as (request: CreateTransferRequest) => Promise<TransferResult>

export const getCalendarEvents = client.getCalendarEvents as (startDate: string, endDate: string) => Promise<CalendarEvent[]>

export const autoCategorizeTransactions = client.autoCategorizeTransactions as () => Promise<AutoCategorizeResult>
export const batchCategorizeTransactions = client.batchCategorizeTransactions as (
  keyword: string,
  categoryId: string,
  matchUncategorizedOnly: boolean,
  saveRule?: boolean,
) => Promise<BatchCategorizeResult>
