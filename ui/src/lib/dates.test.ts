import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { parseLocalDate, presetRange } from './dates'

// West of Greenwich the platform reads "2026-03-01" as the evening of
// 28 February.
let saved: string | undefined
beforeAll(() => {
  saved = process.env.TZ
  process.env.TZ = 'America/Los_Angeles'
})
afterAll(() => {
  process.env.TZ = saved
})

describe('parseLocalDate', () => {
  it('reads a calendar date as local midnight', () => {
    const d = parseLocalDate('2026-03-01')
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2026, 2, 1, 0])
    expect(new Date('2026-03-01').getDate()).toBe(28)
  })
  it('hands other text to the platform parser', () => {
    expect(parseLocalDate('2026-03-01T00:00:00Z').toISOString()).toBe('2026-03-01T00:00:00.000Z')
    expect(Number.isNaN(parseLocalDate('2026-3-1x').getTime())).toBe(true)
  })
})

describe('presetRange', () => {
  const dec = new Date(2026, 11, 15)
  it.each([
    ['all', {}],
    ['this-month', { start: '2026-12-01', end: '2026-12-31' }],
    ['last-month', { start: '2026-11-01', end: '2026-11-30' }],
    ['this-quarter', { start: '2026-10-01', end: '2026-12-31' }],
    ['this-year', { start: '2026-01-01', end: '2026-12-31' }],
    ['last-year', { start: '2025-01-01', end: '2025-12-31' }],
  ] as const)('%s in December 2026', (preset, range) => {
    expect(presetRange(preset, dec)).toEqual(range)
  })
  it('runs back over a year end and through February', () => {
    expect(presetRange('last-month', new Date(2026, 0, 10))).toEqual({ start: '2025-12-01', end: '2025-12-31' })
    expect(presetRange('this-month', new Date(2028, 1, 3))).toEqual({ start: '2028-02-01', end: '2028-02-29' })
  })
  it('custom takes what is filled in', () => {
    expect(presetRange('custom', dec, '2026-05-01', '')).toEqual({ start: '2026-05-01' })
  })
})
