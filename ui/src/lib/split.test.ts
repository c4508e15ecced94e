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

  // The first part is the half rounded up, the second what is left: the
  // dialog opens balanced and may be saved as it stands.
  it.each([
    ['10.01', '5.01', '5.00'],
    ['132.57', '66.29', '66.28'],
    ['100.00', '50.00', '50.00'],
    ['0.01', '0.01', '0.00'],
  ])('%s opens as %s + %s, balanced', (amount, first, second) => {
    const parts = openingParts(amount, 'food')
    expect(parts).toEqual([
      { amount: first, category_id: 'food', description: '' },
      { amount: second, category_id: null, description: '' },
    ])
    const s = splitState(amount, parts)
    expect([s.balanced, s.remaining.toFixed(2), s.allocated.toFixed(2)]).toEqual([true, '0.00', amount])
  })

  it('an unbalanced split cannot be saved until the remaining is added', () => {
    const parts = [{ amount: '5.01' }, { amount: '5.01' }]
    const s = splitState('10.01', parts)
    expect([s.balanced, s.remaining.toFixed(2)]).toEqual([false, '-0.01'])
    expect(canSaveSplit('10.01', parts)).toBe(false)
    expect(addRemaining(parts[1].amount, s.remaining)).toBe('5.00')
  })

  it('refuses parts of fractions of a cent even when they add up', () => {
    expect(splitState('132.57', [{ amount: '66.285' }, { amount: 66.285 }]).balanced).toBe(true)
    expect(canSaveSplit('132.57', [{ amount: '66.285' }, { amount: 66.285 }])).toBe(false)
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
