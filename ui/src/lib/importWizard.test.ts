import { describe, expect, it } from 'vitest'
import {
  addToHistory,
  chosenColumn,
  defaultMapping,
  detectColumns,
  fileNameOf,
  historyEntry,
  mappingToSend,
  missingColumns,
  neededText,
  readHistory,
  readsNegative,
  resultAnnouncement,
  resultHeadline,
  type HistoryEntry,
} from './importWizard'
import { wholeTransaction } from '../testing/records'

// The transactions an import answers with; only how many matters here.
const transactions = (n: number) => Array.from({ length: n }, (_, i) => wholeTransaction({ id: `t${i}` }))

describe('automatic column detection', () => {
  it('Posted Date, Payee, Withdrawal, Deposit: separate columns on, amount kept', () => {
    const { mapping, separate } = detectColumns(
      ['Posted Date', 'Payee', 'Withdrawal', 'Deposit'],
      defaultMapping(),
      false,
    )
    expect(separate).toBe(true)
    expect(mapping).toMatchObject({
      date_column: 'Posted Date',
      description_column: 'Payee',
      amount_column: 'Amount',
      debit_column: 'Withdrawal',
      credit_column: 'Deposit',
    })
  })

  it.each([
    [
      'a debit column alone leaves the switch and both fields as they were',
      ['Date', 'Debit', 'Memo'],
      false,
      undefined,
    ],
    ['a credit column alone likewise, with the switch on', ['Date', 'Credit'], true, undefined],
  ])('%s', (_name, names, before, debit) => {
    const { mapping, separate } = detectColumns(names, defaultMapping(), before)
    expect(separate).toBe(before)
    expect(mapping.debit_column).toBe(debit)
    expect(mapping.credit_column).toBeUndefined()
  })

  it('the first matching name in file order wins, whichever word it matched', () => {
    expect(detectColumns(['Transaction Name', 'Memo'], defaultMapping(), false).mapping.description_column).toBe(
      'Transaction Name',
    )
    expect(detectColumns(['Memo', 'Transaction Name'], defaultMapping(), false).mapping.description_column).toBe('Memo')
    // Nothing found keeps the current value.
    expect(detectColumns(['When', 'What'], defaultMapping(), false).mapping).toEqual(defaultMapping())
  })

  it('with the switch off, debit and credit are left out of what is sent', () => {
    const m = { ...defaultMapping(), debit_column: 'Out', credit_column: 'In' }
    expect(mappingToSend(m, false)).toEqual(defaultMapping())
    expect(mappingToSend(m, true)).toEqual(m)
  })
})

describe('what must be chosen before Preview', () => {
  const german = ['Buchungstag', 'Empfänger', 'Verwendungszweck', 'Betrag']

  it.each([
    [
      'headers detection does not know: every field is still to choose',
      german,
      {},
      false,
      ['Date Column', 'Description Column', 'Amount Column'],
      'Choose the Date Column, Description Column and Amount Column to preview the import.',
    ],
    [
      'one field chosen by hand leaves the others',
      german,
      { amount_column: 'Betrag' },
      false,
      ['Date Column', 'Description Column'],
      'Choose the Date Column and Description Column to preview the import.',
    ],
    ['every field found: nothing to say', ['Date', 'Description', 'Amount'], {}, false, [], ''],
    [
      'separate columns ask for debit and credit instead of the amount',
      ['Date', 'Payee', 'Withdrawal'],
      { description_column: 'Payee', debit_column: 'Withdrawal' },
      true,
      ['Credit Column'],
      'Choose the Credit Column to preview the import.',
    ],
  ])('%s', (_name, names, chosen, separate, missing, text) => {
    const mapping = { ...detectColumns(names, defaultMapping(), false).mapping, ...chosen }
    expect(missingColumns(mapping, separate, names)).toEqual(missing)
    expect(neededText(missingColumns(mapping, separate, names))).toBe(text)
  })

  it('a list shows a name the file does not offer as no choice, and keeps the mapping as it is', () => {
    expect(chosenColumn('Date', german)).toBe('')
    expect(chosenColumn(undefined, german)).toBe('')
    expect(chosenColumn('Betrag', german)).toBe('Betrag')
    // The unmatched default stays in the mapping, as detection left it.
    expect(detectColumns(german, defaultMapping(), false).mapping.date_column).toBe('Date')
  })
})

describe('preview amounts', () => {
  it.each([
    ['-4.50', true],
    ['(7.25)', true],
    [' ($1,200.00) ', true],
    ['12.00', false],
    ['0', false],
    ['()', false],
    ['', false],
  ])('%s is money out: %s', (amount, out) => {
    expect(readsNegative(amount)).toBe(out)
  })
})

describe('import history', () => {
  const result = { imported: transactions(2), skipped_duplicates: 1, errors: ['Row error: bad date'] }
  it('an entry names the file after its last "/" and an unknown account "Unknown"', () => {
    const e = historyEntry('/home/u/bank/march.csv', 'acc', undefined, result, new Date('2026-03-05T10:00:00.000Z'))
    expect(e).toMatchObject({
      filename: 'march.csv',
      accountName: 'Unknown',
      importedCount: 2,
      duplicateCount: 1,
      errorCount: 1,
      importDate: '2026-03-05T10:00:00.000Z',
    })
    expect(e.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(fileNameOf('/home/u/dir/')).toBe('/home/u/dir/')
  })

  it('the 51st import drops the oldest stored entry while this visit still lists 51', () => {
    let list: HistoryEntry[] = []
    let stored = ''
    for (let i = 1; i <= 51; i++)
      ({ shown: list, stored } = addToHistory(list, historyEntry(`/f${i}.csv`, 'a', 'A', result)))
    expect(list).toHaveLength(51)
    const kept = readHistory(stored)
    expect(kept).toHaveLength(50)
    expect(kept[0].filename).toBe('f51.csv')
    expect(kept.at(-1)!.filename).toBe('f2.csv')
    expect(readHistory('not json')).toEqual([])
  })
})

describe('result headline', () => {
  it.each([
    [
      { imported: transactions(1), skipped_duplicates: 0, errors: [] },
      'Import Complete!',
      'Your transactions have been imported successfully.',
    ],
    [
      { imported: transactions(0), skipped_duplicates: 2, errors: [] },
      'Import Complete!',
      'Your transactions have been imported successfully.',
    ],
    [
      { imported: transactions(0), skipped_duplicates: 0, errors: [] },
      'Nothing Imported',
      'No transactions were found in this file.',
    ],
    [
      { imported: transactions(2), skipped_duplicates: 1, errors: ['e'] },
      'Import Finished with Errors',
      '2 rows imported, 1 row skipped as already imported, 1 row failed.',
    ],
    [
      { imported: transactions(0), skipped_duplicates: 0, errors: ['e', 'f'] },
      'Import Failed',
      '0 rows imported, 0 rows skipped as already imported, 2 rows failed.',
    ],
  ])('%# is headed %s', (r, title, text) =>
    expect(resultHeadline(r)).toEqual({ title, text, complete: title === 'Import Complete!' }),
  )

  it.each([
    [{ title: 'Import Complete!', text: 'Done.' }, 'Import Complete! Done.'],
    [
      { title: 'Nothing Imported', text: 'No transactions were found in this file.' },
      'Nothing Imported. No transactions were found in this file.',
    ],
  ])('read out as one sentence: %j', (h, said) => expect(resultAnnouncement(h)).toBe(said))
})
