// The access of the people of a shared budget: the five areas, the presets
// that name common mixes of them, and the summary shown under each person.
import type { Access, Area, Grants, Person } from '../api/types'

export type Level = 'none' | Access
export type FullGrants = Record<Area, Level>
export type PresetKey = 'administrator' | 'full' | 'spending' | 'view'
export type FormPreset = PresetKey | 'custom'

export const AREAS: { key: Area; label: string; covers: string }[] = [
  { key: 'money', label: 'Money', covers: 'Accounts, transactions, transfers, the bill calendar' },
  { key: 'planning', label: 'Planning', covers: 'Budgets, savings goals, recurring bills' },
  { key: 'structure', label: 'Structure', covers: 'Categories and categorisation rules' },
  { key: 'reports', label: 'Reports', covers: 'Spending charts, cash flow, trends' },
  { key: 'admin', label: 'Admin', covers: 'People, paired computers, maintenance' },
]

export const LEVELS: { value: Level; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'read', label: 'View' },
  { value: 'write', label: 'Edit' },
]

const grants = (money: Level, planning: Level, structure: Level, reports: Level, admin: Level): FullGrants => ({
  money,
  planning,
  structure,
  reports,
  admin,
})

export const PRESETS: { key: PresetKey; label: string; explanation: string; owner: boolean; grants: FullGrants }[] = [
  {
    key: 'administrator',
    label: 'Administrator',
    explanation: 'Everything, including adding and removing people.',
    owner: true,
    grants: grants('none', 'none', 'none', 'none', 'none'),
  },
  {
    key: 'full',
    label: 'Full access',
    explanation: 'Everything except managing people and computers.',
    owner: false,
    grants: grants('write', 'write', 'write', 'read', 'none'),
  },
  {
    key: 'spending',
    label: 'Records spending',
    explanation: 'Adds and edits transactions; can see budgets, categories and reports.',
    owner: false,
    grants: grants('write', 'read', 'read', 'read', 'none'),
  },
  {
    key: 'view',
    label: 'View only',
    explanation: 'Sees everything except people and computers; changes nothing.',
    owner: false,
    grants: grants('read', 'read', 'read', 'read', 'none'),
  },
]

export const PASSWORD_HINT = 'At least 8 characters, with an uppercase letter, a lowercase letter and a number.'

// All five areas, "none" for those the person has no access to.
export function fullGrants(g: Grants | null | undefined): FullGrants {
  const out = {} as FullGrants
  for (const { key } of AREAS) {
    const level = g?.[key]
    out[key] = level === 'read' || level === 'write' ? level : 'none'
  }
  return out
}

// What is sent: the areas at "none" are left out.
export function sentGrants(g: FullGrants): Grants {
  const out: Grants = {}
  for (const { key } of AREAS) if (g[key] !== 'none') out[key] = g[key] as Access
  return out
}

export function presetOf(isOwner: boolean, g: Grants | null | undefined): FormPreset {
  if (isOwner) return 'administrator'
  const have = fullGrants(g)
  const match = PRESETS.find((p) => p.key !== 'administrator' && AREAS.every(({ key }) => p.grants[key] === have[key]))
  return match ? match.key : 'custom'
}

export function summaryOf(person: Pick<Person, 'is_owner' | 'grants'>): string {
  if (person.is_owner) return 'Administrator'
  const preset = presetOf(false, person.grants)
  if (preset !== 'custom') return PRESETS.find((p) => p.key === preset)!.label
  const have = fullGrants(person.grants)
  const parts = AREAS.filter(({ key }) => have[key] !== 'none').map(
    ({ key, label }) => `${label} ${have[key] === 'write' ? '(edit)' : '(view)'}`,
  )
  return parts.length ? parts.join(', ') : 'No access'
}

// Active people first, then owners, then by name in the system's order.
export function orderPeople<P extends Pick<Person, 'is_active' | 'is_owner' | 'display_name'>>(
  people: readonly P[],
): P[] {
  return people.slice().sort((a, b) => {
    if (a.is_active !== b.is_active) return a.is_active ? -1 : 1
    if (a.is_owner !== b.is_owner) return a.is_owner ? -1 : 1
    return a.display_name.localeCompare(b.display_name)
  })
}

// The access form of the add form and of the change-access panel.
export interface AccessForm {
  preset: FormPreset
  grants: FullGrants
}

export function accessFormFor(isOwner: boolean, g: Grants | null | undefined): AccessForm {
  return { preset: presetOf(isOwner, g), grants: fullGrants(g) }
}

export function newAccessForm(): AccessForm {
  return choosePreset('spending')
}

export function choosePreset(key: PresetKey): AccessForm {
  const preset = PRESETS.find((p) => p.key === key)!
  return { preset: key, grants: { ...preset.grants } }
}

// The toggle between presets and the area table. Going to the table keeps
// the grants; coming back from it picks the preset that matches them, or,
// in the add form, "Records spending".
export function toggleCustom(form: AccessForm, backTo: 'matching' | 'spending'): AccessForm {
  if (form.preset !== 'custom') return { preset: 'custom', grants: { ...form.grants } }
  if (backTo === 'spending') return choosePreset('spending')
  const matching = presetOf(false, sentGrants(form.grants))
  return matching === 'custom' ? { preset: 'custom', grants: { ...form.grants } } : choosePreset(matching)
}

// The owner flag and the grants an access form sends.
export function accessToSend(form: AccessForm): { isOwner: boolean; grants: Grants } {
  return { isOwner: form.preset === 'administrator', grants: sentGrants(form.grants) }
}
