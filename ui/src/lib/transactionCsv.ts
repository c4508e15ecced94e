// The Transactions screen's CSV export.
import type { Account, Category, Transaction } from '../api/types'
import type { DateRange } from './dates'

export const CSV_HEADER = 'Date,Description,Type,Amount,Account,Category,Payee,Notes,Is Split,Parent Transaction'

// A cell a spreadsheet would read as a formula gets a leading apostrophe,
// so an imported description cannot run anything when the file is opened.
const FORMULA_START = /^[=+\-@\t\r]/

export function csvText(value: string | null | undefined): string {
  if (!value) return ''
  const guarded = FORMULA_START.test(value) ? `'${value}` : value
  const doubled = guarded.replace(/"/g, '""')
  return /[",\n]/.test(doubled) ? `"${doubled}"` : doubled
}

export function transactionsCsv(
  list: readonly Transaction[],
  accountsById: Record<string, Account>,
  categoriesById: Record<string, Category>,
): string {
  const lines = [CSV_HEADER]
  for (const t of list) {
    lines.push(
      [
        t.date,
        csvText(t.description),
        t.transaction_type,
        t.amount,
        csvText(accountsById[t.account_id]?.name),
        csvText(t.category_id ? categoriesById[t.category_id]?.name : ''),
        csvText(t.payee),
        csvText(t.notes),
        t.is_split ? 'Yes' : 'No',
        t.parent_transaction_id ?? '',
      ].join(','),
    )
  }
  return lines.join('\n')
}

export function exportFileName(range: DateRange): string {
  let middle = ''
  if (range.start && range.end) middle = `-${range.start}-to-${range.end}`
  else if (range.start) middle = `-from-${range.start}`
  else if (range.end) middle = `-to-${range.end}`
  return `vornkettle-transactions${middle}.csv`
}

// Offers the text as a download of the web view; the window asks where to
// put it.
export function offerDownload(content: string | Blob, fileName: string, type = 'text/csv;charset=utf-8;'): void {
  const url = URL.createObjectURL(content instanceof Blob ? content : new Blob([content], { type }))
  const a = document.createElement('a')
  a.href = url
  a.download = fileName
  a.style.display = 'none'
  document.body.appendChild(a)
  a.click()
  a.remove()
  setTimeout(() => URL.revokeObjectURL(url), 60_000)
}
