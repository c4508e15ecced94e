import { describe, expect, it } from 'vitest'
import { addRemaining, canSaveSplit, distributeEvenly, openingParts, splitState } from './split'

describe('split arithmetic', () => {
  it('100.00 in three is 33.34, 33.33, 33.33 and balanced', () => {
    const shares = distributeEvenly('100.00', 3)
    expect(shares).toEqual(['33.34', '33.33', '33.33'])
    const parts = shares.map((amount) => ({ amount }))
    expect(splitState('100.00', parts).balanced).toBe(true)
    expect(canSaveSplit('100.00', parts)).toBe(true)
  })

  it('10.01 opens as 5.01 + 5.01, one cent over, and cannot be saved', () => {
    const parts = openingParts('10.01', 'food')
    expect(parts).toEqual([
      { amount: '5.01', category_id: 'food', description: '' },
      { amount: '5.01', category_id: null, description: '' },
    ])
    const s = splitState('10.01', parts)
    expect([s.balanced, s.remaining.toFixed(2), s.allocated.toFixed(2)]).toEqual([false, '-0.01', '10.02'])
    expect(canSaveSplit('10.01', parts)).toBe(false)
    expect(addRemaining(parts[1].amount, s.remaining)).toBe('5.00')
  })

  it('counts empty and unreadable parts as 0 and refuses a zero part', () => {
    expect(splitState('10', [{ amount: '10' }, { amount: '' }]).balanced).toBe(true)
    expect(canSaveSplit('10', [{ amount: '10' }, { amount: '' }])).toBe(false)
    expect(canSaveSplit('10', [{ amount: 'x' }, { amount: 10 }])).toBe(false)
  })

  it('gives the rounding remainder to the first part, negative included', () => {
    expect(distributeEvenly('0.05', 3)).toEqual(['0.01', '0.02', '0.02'])
  })
})
