import { describe, expect, it, vi } from 'vitest'
import type { Refusal } from '../api/types'
import { BoundaryError } from '../lib/api'
import { isDeletedRefusal, useSaveRefusal } from './useSaveRefusal'

const boundary = (error: Refusal, sentence: string) => new BoundaryError({ error, sentence })
const STALE =
  'This account was changed by someone else while you were editing it (you started from version 3, it is now version 4). Reopen it to see their changes.'
const DELETED = 'That account has been deleted.'
const MALFORMED = 'Those details were not in the expected form: x'
// Refusals of a save as the core writes them.
const refusedAs = {
  stale: boundary({ kind: 'stale', record: 'account', expected: 3, actual: 4 }, STALE),
  deleted: boundary({ kind: 'invalid', message: DELETED }, DELETED),
  malformed: boundary({ kind: 'invalid', message: MALFORMED }, MALFORMED),
  maintenance: boundary(
    { kind: 'maintenance', closed_by: 'Ann' },
    'Ann has closed this budget for maintenance. You can still look at it, but changes are paused.',
  ),
}

function tracker(latest: { row_version: number; name: string } | null) {
  const loadIntoForm = vi.fn()
  const r = useSaveRefusal({
    label: 'account',
    versionOf: (a: { row_version: number }) => a.row_version,
    fetchLatest: async () => latest,
    loadIntoForm,
  })
  r.begin({ row_version: 3, name: 'Old' })
  return { r, loadIntoForm }
}

describe('useSaveRefusal', () => {
  it.each([
    ['changed by someone else meanwhile', refusedAs.stale, 'stale'],
    ['of a record deleted meanwhile', refusedAs.deleted, 'deleted'],
    ['of details not in the expected form', refusedAs.malformed, 'other'],
    ['while the budget is closed for maintenance', refusedAs.maintenance, 'other'],
  ])("a save refused %s shows the refusal's own sentence and is read as %s", (_, error, kind) => {
    const { r } = tracker(null)
    r.refused(error)
    expect([r.sentence.value, r.kind.value, r.note.value]).toEqual([error.message, kind, null])
  })

  it('a save that failed without a refusal says so, with the reason', () => {
    const { r } = tracker(null)
    r.refused('Database not initialized')
    expect([r.sentence.value, r.kind.value, r.note.value]).toEqual([
      'That could not be saved: Database not initialized',
      'other',
      null,
    ])
  })

  it('"Load their version" puts the latest record in the form and takes its version', async () => {
    const latest = { row_version: 4, name: 'New' }
    const { r, loadIntoForm } = tracker(latest)
    expect(r.version.value).toBe(3)
    r.refused(refusedAs.stale)
    await r.loadLatest()
    expect(loadIntoForm).toHaveBeenCalledWith(latest)
    expect([r.version.value, r.sentence.value, r.kind.value, r.reloading.value]).toEqual([4, null, null, false])
  })

  it('"Keep my edits" takes the latest version, keeps the form and says so', async () => {
    const { r, loadIntoForm } = tracker({ row_version: 9, name: 'New' })
    r.refused(refusedAs.stale)
    await r.keepMine()
    expect(loadIntoForm).not.toHaveBeenCalled()
    expect([r.version.value, r.sentence.value, r.kind.value]).toEqual([9, null, null])
    expect(r.note.value).toBe(
      'Your edits are kept and now sit on top of the latest version of this account. Saving will replace the other changes with yours.',
    )
  })

  it('a record deleted meanwhile gives the gone sentence', async () => {
    const { r } = tracker(null)
    r.refused(refusedAs.stale)
    await r.keepMine()
    expect([r.sentence.value, r.kind.value]).toEqual([
      'This account has been deleted by someone else, so there is no newer version to load.',
      'deleted',
    ])
  })

  it.each([
    ['the refusal of a record deleted meanwhile', refusedAs.deleted, true],
    ['an invalid refusal of something else', refusedAs.malformed, false],
    ['an internal failure in the same words', boundary({ kind: 'internal', message: DELETED }, DELETED), false],
    ['an error in the same words that is no refusal', new Error(DELETED), false],
  ])('isDeletedRefusal: %s is %s', (_, error, deleted) => {
    expect(isDeletedRefusal(error)).toBe(deleted)
  })
})
