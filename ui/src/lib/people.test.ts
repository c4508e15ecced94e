import { describe, expect, it } from 'vitest'
import type { Grants } from '../api/types'
import {
  accessFormFor,
  accessToSend,
  choosePreset,
  newAccessForm,
  orderPeople,
  presetOf,
  summaryOf,
  toggleCustom,
} from './people'

describe('access of a person', () => {
  it.each<[string, boolean, Grants, string, string]>([
    ['an owner', true, { money: 'read' }, 'administrator', 'Administrator'],
    [
      'records spending',
      false,
      { money: 'write', planning: 'read', structure: 'read', reports: 'read' },
      'spending',
      'Records spending',
    ],
    [
      'full access',
      false,
      { money: 'write', planning: 'write', structure: 'write', reports: 'read' },
      'full',
      'Full access',
    ],
    [
      'view only, admin spelled out as none',
      false,
      { money: 'read', planning: 'read', structure: 'read', reports: 'read', admin: 'none' as never },
      'view',
      'View only',
    ],
    ['money read only', false, { money: 'read' }, 'custom', 'Money (view)'],
    ['money write and admin read', false, { money: 'write', admin: 'read' }, 'custom', 'Money (edit), Admin (view)'],
    [
      'view only plus admin',
      false,
      { money: 'read', planning: 'read', structure: 'read', reports: 'read', admin: 'read' },
      'custom',
      'Money (view), Planning (view), Structure (view), Reports (view), Admin (view)',
    ],
    ['no grants', false, {}, 'custom', 'No access'],
  ])('%s', (_, isOwner, grants, preset, summary) => {
    expect(presetOf(isOwner, grants)).toBe(preset)
    expect(summaryOf({ is_owner: isOwner, grants })).toBe(summary)
  })

  it('sends the owner flag only for Administrator, and never the areas at none', () => {
    expect(accessToSend(choosePreset('administrator'))).toEqual({ isOwner: true, grants: {} })
    expect(accessToSend(choosePreset('view'))).toEqual({
      isOwner: false,
      grants: { money: 'read', planning: 'read', structure: 'read', reports: 'read' },
    })
    expect(
      accessToSend({
        preset: 'custom',
        grants: { money: 'write', planning: 'none', structure: 'none', reports: 'none', admin: 'read' },
      }),
    ).toEqual({
      isOwner: false,
      grants: { money: 'write', admin: 'read' },
    })
  })

  it('switches between the presets and the area table', () => {
    const full = toggleCustom(choosePreset('full'), 'spending')
    expect(full).toEqual({ preset: 'custom', grants: choosePreset('full').grants })
    // The add form goes back to "Records spending"...
    expect(toggleCustom(full, 'spending')).toEqual(newAccessForm())
    // ...the access panel to the preset the table matches, or stays.
    expect(toggleCustom(full, 'matching')).toEqual(choosePreset('full'))
    const odd = accessFormFor(false, { money: 'read' })
    expect(odd.preset).toBe('custom')
    expect(toggleCustom(odd, 'matching')).toEqual(odd)
  })
})

describe('the list of people', () => {
  it('puts active people first, then owners, then names', () => {
    const p = (display_name: string, is_owner: boolean, is_active: boolean) => ({ display_name, is_owner, is_active })
    const list = [p('Al', false, false), p('Bob', false, true), p('ann', true, true), p('Zed', true, false)]
    expect(orderPeople(list).map((x) => x.display_name)).toEqual(['ann', 'Bob', 'Zed', 'Al'])
  })
})
