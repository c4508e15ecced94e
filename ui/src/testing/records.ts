// Whole records for tests, as the core writes them: every key of the record
// (api/records.ts), the keys a test leaves out holding what the core writes
// for a new record without them (null, false, one moment's stamps), and the
// keys given laid over them.
import type { Account, CalendarEvent, Category, RecurringTransaction, SavingsGoal, Transaction } from '../api/types'

const STAMP = '2026-01-01T00:00:00Z'
const stamps = { created_at: STAMP, updated_at: STAMP }

export const wholeAccount = (over: Partial<Account> = {}): Account => ({
  id: 'a1',
  name: 'Account',
  account_type: 'checking',
  starting_balance: '0',
  balance: '0',
  currency: 'USD',
  institution: null,
  account_number_last4: null,
  is_active: true,
  ...stamps,
  row_version: 1,
  ...over,
})

export const wholeTransaction = (over: Partial<Transaction> = {}): Transaction => ({
  id: 't1',
  account_id: 'a1',
  transaction_type: 'expense',
  amount: '0',
  date: '2026-01-01',
  description: '',
  category_id: null,
  payee: null,
  notes: null,
  status: 'cleared',
  is_split: false,
  parent_transaction_id: null,
  recurring_id: null,
  transfer_account_id: null,
  transfer_pair_id: null,
  imported_id: null,
  ...stamps,
  row_version: 1,
  ...over,
})

export const wholeCategory = (over: Partial<Category> = {}): Category => ({
  id: 'c1',
  name: 'Category',
  category_type: 'expense',
  color: '#111111',
  icon: null,
  parent_id: null,
  is_system: false,
  is_active: true,
  ...stamps,
  row_version: 1,
  ...over,
})

export const wholeGoal = (over: Partial<SavingsGoal> = {}): SavingsGoal => ({
  id: 'g1',
  name: 'Goal',
  goal_type: 'savings',
  target_amount: '0',
  current_amount: '0',
  target_date: null,
  account_id: null,
  color: '#3b82f6',
  icon: null,
  notes: null,
  status: 'active',
  ...stamps,
  row_version: 1,
  ...over,
})

export const wholeRecurring = (over: Partial<RecurringTransaction> = {}): RecurringTransaction => ({
  id: 'r1',
  account_id: 'a1',
  transaction_type: 'expense',
  amount: '0',
  description: '',
  category_id: null,
  payee: null,
  frequency: 'monthly',
  start_date: '2026-01-01',
  end_date: null,
  next_occurrence: '2026-01-01',
  day_of_month: null,
  day_of_week: null,
  auto_post: false,
  reminder_days: 3,
  is_active: true,
  ...stamps,
  row_version: 1,
  ...over,
})

export const wholeCalendarEvent = (over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id: 'e1',
  title: '',
  date: '2026-01-01',
  amount: '0',
  transaction_type: 'expense',
  category_name: null,
  category_color: null,
  is_recurring: false,
  account_name: '',
  ...over,
})
