// The Settings screen's rules: the stored preferences, the backup reminder,
// the password-lock checks and the restore question.
import type { BackupMetadata } from '../api/types'
import type { ThemeChoice } from '../composables/useTheme'
import { withFullStop } from './sentence'

export const SETTINGS_KEY = 'vornkettle-settings'
export const LAST_BACKUP_KEY = 'vornkettle-last-backup'

export interface Preferences {
  currency: string
  dateFormat: string
  theme: ThemeChoice
  notifications: {
    upcomingBills: boolean
    budgetAlerts: boolean
    goalProgress: boolean
    reminderDays: number
    showAmount: boolean
  }
  backup: {
    reminderEnabled: boolean
    reminderDays: number
  }
}

export function defaultPreferences(theme: ThemeChoice = 'system'): Preferences {
  return {
    currency: 'USD',
    dateFormat: 'MM/DD/YYYY',
    theme,
    notifications: { upcomingBills: true, budgetAlerts: true, goalProgress: true, reminderDays: 3, showAmount: true },
    backup: { reminderEnabled: true, reminderDays: 7 },
  }
}

export const CURRENCY_OPTIONS = [
  { value: 'USD', label: 'US Dollar ($)' },
  { value: 'EUR', label: 'Euro (€)' },
  { value: 'GBP', label: 'British Pound (£)' },
  { value: 'CAD', label: 'Canadian Dollar (C$)' },
  { value: 'AUD', label: 'Australian Dollar (A$)' },
  { value: 'JPY', label: 'Japanese Yen (¥)' },
]
export const DATE_FORMATS = ['MM/DD/YYYY', 'DD/MM/YYYY', 'YYYY-MM-DD']
export const THEME_OPTIONS: { value: ThemeChoice; label: string }[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
]
export const REMINDER_DAY_OPTIONS = [
  { value: 1, label: '1 day' },
  { value: 3, label: '3 days' },
  { value: 7, label: '7 days' },
  { value: 14, label: '14 days' },
  { value: 30, label: '30 days' },
]

// The stored form over the defaults, one level deep: a stored
// `notifications` or `backup` object replaces the default one whole. The
// theme is always the one in force. Unreadable text leaves the defaults.
export function readPreferences(stored: string | null, theme: ThemeChoice): Preferences {
  const prefs = defaultPreferences(theme)
  if (stored) {
    try {
      const parsed = JSON.parse(stored)
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) Object.assign(prefs, parsed)
    } catch (e) {
      console.error('Failed to load settings:', e)
    }
  }
  prefs.theme = theme
  return prefs
}

const DAY_MS = 24 * 60 * 60 * 1000

export interface BackupReminder {
  days: number
  show: boolean
}

export function backupReminder(
  lastBackup: string | null,
  enabled: boolean,
  reminderDays: number,
  now = new Date(),
): BackupReminder {
  if (!lastBackup) return { days: -1, show: enabled }
  const at = new Date(lastBackup).getTime()
  if (Number.isNaN(at)) return { days: -1, show: enabled }
  const days = Math.floor((now.getTime() - at) / DAY_MS)
  return { days, show: enabled && days >= reminderDays }
}

// The time of the last backup: "Mar 5, 2026, 4:07 PM", or "Never".
export function lastBackupText(iso: string | null): string {
  if (!iso) return 'Never'
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return 'Never'
  return d.toLocaleString('en-US', {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  })
}

// The checks made before a lock command is sent; null lets it go.
// The core's own rule for a lock password, stated before it is typed.
export const PASSWORD_RULE_HINT = 'At least 8 characters, with an upper-case letter, a lower-case letter and a digit'
export const LOCK_HIDES_NOTHING = 'Locking hides nothing in this version: every screen still shows the whole budget.'

// A lock action's own sentence followed by the reason the core gave, so a
// refused password says which rule it broke.
export function failureWithReason(sentence: string, e: unknown): string {
  const reason = (e instanceof Error ? e.message : String(e ?? '')).trim()
  if (!reason) return sentence
  return `${sentence} ${withFullStop(reason)}`
}

export function enableRefusal(password: string, confirmation: string): string | null {
  if (password.length < 8) return 'Password must be at least 8 characters.'
  if (password !== confirmation) return 'Passwords do not match.'
  return null
}
export function unlockRefusal(password: string): string | null {
  return password === '' ? 'Please enter your password.' : null
}
export function changeRefusal(newPassword: string): string | null {
  return newPassword.length < 8 ? 'New password must be at least 8 characters.' : null
}
export function disableRefusal(password: string): string | null {
  return password === '' ? 'Please enter your password to disable the password lock.' : null
}

export function restoreQuestion(
  meta: Pick<BackupMetadata, 'account_count' | 'transaction_count' | 'category_count' | 'created_at'>,
): string {
  const created = meta.created_at ? new Date(meta.created_at).toLocaleString() : ''
  return [
    'This backup contains:',
    `- ${meta.account_count} accounts`,
    `- ${meta.transaction_count} transactions`,
    `- ${meta.category_count ?? 0} categories`,
    '',
    `Created: ${created}`,
    '',
    'Do you want to import this backup?',
  ].join('\n')
}

// What a restore changed to let records in, as Settings lists it beside the
// success sentence: a heading with the count, the first few changes, and
// the rest behind a toggle. Null when it changed nothing.
export interface RestoreChangeList {
  heading: string
  first: string[]
  rest: string[]
}
export const RESTORE_CHANGES_SHOWN = 5
export function restoreChangeList(changes: readonly string[] | undefined): RestoreChangeList | null {
  if (!changes || changes.length === 0) return null
  const n = changes.length
  return {
    heading: `Restored with ${n} ${n === 1 ? 'change' : 'changes'}:`,
    first: changes.slice(0, RESTORE_CHANGES_SHOWN),
    rest: changes.slice(RESTORE_CHANGES_SHOWN),
  }
}

export const TEST_NOTIFICATION = {
  title: 'Test Notification',
  body: 'This is a test notification from vornKettle. Your notifications are working!',
}
