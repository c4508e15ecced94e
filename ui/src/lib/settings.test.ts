import { describe, expect, it } from 'vitest'
import {
  backupReminder,
  changeRefusal,
  disableRefusal,
  enableRefusal,
  lastBackupText,
  readPreferences,
  restoreChangeList,
  restoreQuestion,
  unlockRefusal,
} from './settings'

describe('stored preferences', () => {
  it('merge one level deep over the defaults and always take the theme in force', () => {
    const stored = JSON.stringify({ currency: 'EUR', theme: 'light', notifications: { upcomingBills: false } })
    const prefs = readPreferences(stored, 'dark')
    expect(prefs.currency).toBe('EUR')
    expect(prefs.theme).toBe('dark')
    // A stored object replaces the default one whole.
    expect(prefs.notifications).toEqual({ upcomingBills: false })
    expect(prefs.backup).toEqual({ reminderEnabled: true, reminderDays: 7 })
    expect(readPreferences('{not json', 'system').currency).toBe('USD')
  })
})

describe('backup reminder', () => {
  const now = new Date('2026-03-10T12:00:00Z')
  const ago = (hours: number) => new Date(now.getTime() - hours * 3600_000).toISOString()
  it.each([
    ['never backed up, reminders on', null, true, 7, { days: -1, show: true }],
    ['never backed up, reminders off', null, false, 7, { days: -1, show: false }],
    ['7 days and 1 hour old', ago(7 * 24 + 1), true, 7, { days: 7, show: true }],
    ['6 days and 23 hours old', ago(7 * 24 - 1), true, 7, { days: 6, show: false }],
    ['overdue but reminders off', ago(30 * 24), false, 7, { days: 30, show: false }],
  ])('%s', (_name, last, enabled, days, expected) => {
    expect(backupReminder(last as string | null, enabled as boolean, days as number, now)).toEqual(expected)
  })
  it('shows "Never" without a backup', () => {
    expect(lastBackupText(null)).toBe('Never')
    expect(lastBackupText('2026-03-05T16:07:00Z')).toMatch(/^Mar 5, 2026, \d{1,2}:\d{2} [AP]M$/)
  })
})

describe('password-lock checks', () => {
  it.each([
    [enableRefusal('short77', 'short77'), 'Password must be at least 8 characters.'],
    [enableRefusal('Longer123', 'Longer124'), 'Passwords do not match.'],
    [enableRefusal('Longer123', 'Longer123'), null],
    [unlockRefusal(''), 'Please enter your password.'],
    [unlockRefusal('x'), null],
    [changeRefusal('1234567'), 'New password must be at least 8 characters.'],
    [changeRefusal('12345678'), null],
    [disableRefusal(''), 'Please enter your password to disable the password lock.'],
  ])('%s', (got, expected) => expect(got).toBe(expected))
})

describe('restore question', () => {
  it('lists the counts on lines of their own and asks last', () => {
    const created = '2026-03-05T16:07:00Z'
    const text = restoreQuestion({ account_count: 2, transaction_count: 130, category_count: 17, created_at: created })
    expect(text).toBe(
      `This backup contains:\n- 2 accounts\n- 130 transactions\n- 17 categories\n\nCreated: ${new Date(created).toLocaleString()}\n\nDo you want to import this backup?`,
    )
  })
})

describe('restore change list', () => {
  const changes = (n: number) => Array.from({ length: n }, (_, i) => `change ${i + 1}`)
  it('is nothing when the restore changed nothing', () => {
    expect(restoreChangeList([])).toBeNull()
    expect(restoreChangeList(undefined)).toBeNull()
  })
  it.each([
    [1, 'Restored with 1 change:', 1, 0],
    [5, 'Restored with 5 changes:', 5, 0],
    [13, 'Restored with 13 changes:', 5, 8],
  ])('%i changes: the heading, the first five shown and the rest behind a toggle', (n, heading, first, rest) => {
    const list = restoreChangeList(changes(n))!
    expect(list.heading).toBe(heading)
    expect(list.first).toEqual(changes(n).slice(0, first))
    expect(list.rest).toEqual(changes(n).slice(first))
    expect(list.rest.length).toBe(rest)
  })
})
