// Typed wrappers of the money area: accounts, transactions, transfers and
// categorising. The command names and their types live once, in the
// command table (commands.ts) and the client (lib/api.ts).
export {
  getAccounts,
  createAccount,
  updateAccount,
  deleteAccount,
  getTransactions,
  getTransaction,
  createTransaction,
  updateTransaction,
  deleteTransaction,
  createTransfer,
  getCalendarEvents,
  autoCategorizeTransactions,
  batchCategorizeTransactions,
} from '../lib/api'
