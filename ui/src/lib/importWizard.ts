// The Import screen's rules: the column mapping, its automatic detection,
// the import history and the result's headline.
import type { ImportMapping, ImportResult } from '../api/types'
import { readStoredList } from './storedList'

export const AUTO = '__AUTO__'

export function defaultMapping(): ImportMapping {
  return {
    date_column: 'Date',
    description_column: 'Description',
    amount_column: 'Amount',
    date_format: '%m/%d/%Y',
    has_header: true,
    skip_rows: 0,
  }
}

export const DATE_FORMATS = [
  { value: '%m/%d/%Y', label: 'MM/DD/YYYY (01/31/2024)' },
  { value: '%Y-%m-%d', label: 'YYYY-MM-DD (2024-01-31)' },
  { value: '%d/%m/%Y', label: 'DD/MM/YYYY (31/01/2024)' },
  { value: '%m-%d-%Y', label: 'MM-DD-YYYY (01-31-2024)' },
  { value: '%Y/%m/%d', label: 'YYYY/MM/DD (2024/01/31)' },
]

export const FILE_FILTERS = [
  { name: 'All Supported', extensions: ['csv', 'xlsx', 'xls', 'ofx', 'qfx', 'qif'] },
  { name: 'CSV', extensions: ['csv'] },
  { name: 'Excel', extensions: ['xlsx', 'xls'] },
  { name: 'OFX/QFX (Bank)', extensions: ['ofx', 'qfx'] },
  { name: 'QIF (Quicken)', extensions: ['qif'] },
]

// The first name, in file order, that holds one of the words (lower case).
function firstWith(names: readonly string[], words: readonly string[]): string | undefined {
  return names.find((n) => {
    const lower = n.toLowerCase()
    return words.some((w) => lower.includes(w))
  })
}

// A field whose search finds nothing keeps its value; debit and credit are
// taken, and the switch turned on, only when both are found.
export function detectColumns(
  names: readonly string[],
  mapping: ImportMapping,
  separate: boolean,
): { mapping: ImportMapping; separate: boolean } {
  const next = { ...mapping }
  next.date_column = firstWith(names, ['date', 'posted']) ?? next.date_column
  next.description_column = firstWith(names, ['description', 'memo', 'payee', 'name']) ?? next.description_column
  next.amount_column = firstWith(names, ['amount']) ?? next.amount_column
  const debit = firstWith(names, ['debit', 'withdrawal'])
  const credit = firstWith(names, ['credit', 'deposit'])
  if (debit && credit) {
    next.debit_column = debit
    next.credit_column = credit
    return { mapping: next, separate: true }
  }
  return { mapping: next, separate }
}

// The column a list shows as chosen: a name the file does not offer (the
// default "Date" of a file whose header says "Buchungstag") is no choice.
export function chosenColumn(value: string | null | undefined, names: readonly string[]): string {
  return value != null && names.includes(value) ? value : ''
}

// The labels of the columns still to be chosen before the preview can read
// the file, in the order the form shows them.
export function missingColumns(mapping: ImportMapping, separate: boolean, names: readonly string[]): string[] {
  const fields: [string, string | null | undefined][] = [
    ['Date Column', mapping.date_column],
    ['Description Column', mapping.description_column],
    ...(separate
      ? ([
          ['Debit Column', mapping.debit_column],
          ['Credit Column', mapping.credit_column],
        ] as [string, string | null | undefined][])
      : ([['Amount Column', mapping.amount_column]] as [string, string | null | undefined][])),
  ]
  return fields.filter(([, value]) => chosenColumn(value, names) === '').map(([label]) => label)
}

// What the form says while Preview is not possible; empty when it is.
export function neededText(missing: readonly string[]): string {
  if (missing.length === 0) return ''
  const list =
    missing.length === 1 ? missing[0] : `${missing.slice(0, -1).join(', ')} and ${missing[missing.length - 1]}`
  return `Choose the ${list} to preview the import.`
}

// Whether a preview amount is money out: below zero, or in parentheses as
// banks write it ("(7.25)").
export function readsNegative(amount: string): boolean {
  const t = amount.trim()
  return (t.length > 2 && t.startsWith('(') && t.endsWith(')')) || Number.parseFloat(t) < 0
}

// What a file without any transaction is answered with.
export const NO_ROWS_TEXT = 'No transactions were found in this file.'

// How many rows the mapping step shows beside the choices.
export const SAMPLE_ROWS = 5

// What is sent: without the switch, no debit or credit column.
export function mappingToSend(mapping: ImportMapping, separate: boolean): ImportMapping {
  const copy = { ...mapping }
  if (!separate) {
    delete copy.debit_column
    delete copy.credit_column
  }
  return copy
}

export const HISTORY_KEY = 'importHistory'
export const HISTORY_KEPT = 50

export interface HistoryEntry {
  id: string
  filename: string
  accountId: string
  accountName: string
  importedCount: number
  duplicateCount: number
  errorCount: number
  importDate: string
}

export function fileNameOf(path: string): string {
  const last = path.slice(path.lastIndexOf('/') + 1)
  return last === '' ? path : last
}

export function historyEntry(
  path: string,
  accountId: string,
  accountName: string | undefined,
  result: ImportResult,
  now = new Date(),
): HistoryEntry {
  return {
    id: crypto.randomUUID(),
    filename: fileNameOf(path),
    accountId,
    accountName: accountName ?? 'Unknown',
    importedCount: result.imported.length,
    duplicateCount: result.skipped_duplicates,
    errorCount: result.errors.length,
    importDate: now.toISOString(),
  }
}

export function readHistory(text: string | null): HistoryEntry[] {
  return readStoredList<HistoryEntry>(text, 'Failed to load import history:')
}

// The list shown in this visit keeps every entry; the stored one the
// newest HISTORY_KEPT.
export function addToHistory(
  list: readonly HistoryEntry[],
  entry: HistoryEntry,
): { shown: HistoryEntry[]; stored: string } {
  const shown = [entry, ...list]
  return { shown, stored: JSON.stringify(shown.slice(0, HISTORY_KEPT)) }
}

// The result says "Import Complete!" only when no row failed and the file
// held rows; a file without any says so.
// The result as one sentence for a screen reader: the title, then the text.
export function resultAnnouncement(h: { title: string; text: string }): string {
  return /[.!?]$/.test(h.title) ? `${h.title} ${h.text}` : `${h.title}. ${h.text}`
}

export function resultHeadline(result: ImportResult): { title: string; text: string; complete: boolean } {
  const imported = result.imported.length
  const failed = result.errors.length
  if (failed === 0 && imported === 0 && result.skipped_duplicates === 0)
    return { title: 'Nothing Imported', text: NO_ROWS_TEXT, complete: false }
  if (failed === 0)
    return { title: 'Import Complete!', text: 'Your transactions have been imported successfully.', complete: true }
  const rows = (n: number) => `${n} ${n === 1 ? 'row' : 'rows'}`
  return {
    title: imported === 0 ? 'Import Failed' : 'Import Finished with Errors',
    text: `${rows(imported)} imported, ${rows(result.skipped_duplicates)} skipped as already imported, ${rows(failed)} failed.`,
    complete: false,
  }
}

// "Jan 5, 2026 3:07 PM" in local time.
export function historyDate(iso: string): string {
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return ''
  const date = d.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })
  const time = d.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' })
  return `${date} ${time}`
}
