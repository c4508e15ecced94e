import { describe, expect, it } from 'vitest'
import {
  addToHistory,
  defaultMapping,
  detectColumns,
  fileNameOf,
  historyEntry,
  mappingToSend,
  readHistory,
  resultAnnouncement,
  resultHeadline,
  type HistoryEntry,
} from './importWizard'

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

describe('import history', () => {
  const result = { imported: [{}, {}], skipped_duplicates: 1, errors: ['Row error: bad date'] }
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
      { imported: [{}], skipped_duplicates: 0, errors: [] },
      'Import Complete!',
      'Your transactions have been imported successfully.',
    ],
    [
      { imported: [], skipped_duplicates: 2, errors: [] },
      'Import Complete!',
      'Your transactions have been imported successfully.',
    ],
    [
      { imported: [], skipped_duplicates: 0, errors: [] },
      'Nothing Imported',
      'No transactions were found in this file.',
    ],
    [
      { imported: [{}, {}], skipped_duplicates: 1, errors: ['e'] },
      'Import Finished with Errors',
      '2 rows imported, 1 row skipped as already imported, 1 row failed.',
    ],
    [
      { imported: [], skipped_duplicates: 0, errors: ['e', 'f'] },
      'Import Failed',
      '0 rows imported, 0 rows skipped as already imported, 2 rows failed.',
    ],
  ])('%j', (r, title, text) =>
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
