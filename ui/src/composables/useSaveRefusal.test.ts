import { describe, expect, it, vi } from 'vitest'
import { BoundaryError } from '../lib/api'
import { isDeletedRefusal, useSaveRefusal } from './useSaveRefusal'

const boundary = (kind: string, sentence: string) => new BoundaryError({ error: { kind }, sentence })
const STALE =
  'This account was changed by someone else while you were editing it (you started from version 3, it is now version 4). Reopen it to see their changes.'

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
    [boundary('stale', STALE), STALE, 'stale'],
    [boundary('invalid', 'That account has been deleted.'), 'That account has been deleted.', 'deleted'],
    [
      boundary('invalid', 'Those details were not in the expected form: x'),
      'Those details were not in the expected form: x',
      'other',
    ],
    [
      boundary('maintenance', 'Ann has closed this budget for maintenance.'),
      'Ann has closed this budget for maintenance.',
      'other',
    ],
    ['Database not initialized', 'That could not be saved: Database not initialized', 'other'],
  ])('a refusal %# shows its sentence as %s', (error, sentence, kind) => {
    const { r } = tracker(null)
    r.refused(error)
    expect([r.sentence.value, r.kind.value, r.note.value]).toEqual([sentence, kind, null])
  })

  it('"Load their version" puts the latest record in the form and takes its version', async () => {
    const latest = { row_version: 4, name: 'New' }
    const { r, loadIntoForm } = tracker(latest)
    expect(r.version.value).toBe(3)
    r.refused(boundary('stale', STALE))
    await r.loadLatest()
    expect(loadIntoForm).toHaveBeenCalledWith(latest)
    expect([r.version.value, r.sentence.value, r.kind.value, r.reloading.value]).toEqual([4, null, null, false])
  })

  it('"Keep my edits" takes the latest version, keeps the form and says so', async () => {
    const { r, loadIntoForm } = tracker({ row_version: 9, name: 'New' })
    r.refused(boundary('stale', STALE))
    await r.keepMine()
    expect(loadIntoForm).not.toHaveBeenCalled()
    expect([r.version.value, r.sentence.value, r.kind.value]).toEqual([9, null, null])
    expect(r.note.value).toBe(
      'Your edits are kept and now sit on top of the latest version of this account. Saving will replace the other changes with yours.',
    )
  })

  it('a record deleted meanwhile gives the gone sentence', async () => {
    const { r } = tracker(null)
    r.refused(boundary('stale', STALE))
    await r.keepMine()
    expect([r.sentence.value, r.kind.value]).toEqual([
      'This account has been deleted by someone else, so there is no newer version to load.',
      'deleted',
    ])
  })

  it('isDeletedRefusal needs an invalid BoundaryError with the words', () => {
    expect(isDeletedRefusal(boundary('invalid', 'That transaction has been deleted.'))).toBe(true)
    expect(isDeletedRefusal(boundary('internal', 'That transaction has been deleted.'))).toBe(false)
    expect(isDeletedRefusal(new Error('That transaction has been deleted.'))).toBe(false)
  })
})
