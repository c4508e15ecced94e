// The records and requests exchanged with the core, as JSON carries them:
// money is decimal text (a number is accepted on input), dates are
// "YYYY-MM-DD", times ISO 8601 text, enumerations lower snake_case. Every
// record with a field table in the core, and the enumerations they hold, is
// made from that table into records.ts (tools/interface_tables) and
// re-exported here; below are the names the screens know them by and the
// values the core writes by hand, which no table describes.
export * from './records'
import type { Access, Area, ClosedSign, LeaseKind, Mark, NewUser, RecurrenceFrequency } from './records'

export type Frequency = RecurrenceFrequency
export type HoldKind = LeaseKind
export type MaintenanceSign = ClosedSign

export interface Held {
  held: boolean
}

export interface Deleted {
  deleted: boolean
}

export interface Updated {
  updated: boolean
}

export interface Revoked {
  revoked: boolean
}

export interface Reopened {
  closed: boolean
}

// Whether the password lock is on, and whether this run has unlocked it.
export interface EncryptionStatus {
  enabled: boolean
  unlocked: boolean
}

// Whether the system keychain kept the bank-data bridge's access URL;
// otherwise it lasts this run.
export interface KeptAccessUrl {
  kept: boolean
}

// Sharing: the status the sharing commands answer, the hosts found on the
// network, and the news of a shared budget.
export interface Seat {
  person: string
  computer: string
  connected_at: string
  last_active_at: string
}

export interface SavedHostView {
  address: string
  fingerprint_groups: string
  label: string
  last_login: string | null
}

export interface HostingStatus {
  hosting: boolean
  address: string | null
  addresses: string[]
  fingerprint: string | null
  fingerprint_groups: string | null
  pairing: boolean
  connected: boolean
  signed_in_as: string | null
  connected_to: string | null
  saved_host: SavedHostView | null
  lost: boolean
  lost_reason: string | null
  connected_people: Seat[]
}

export interface FoundHost {
  computer: string
  address: string
  fingerprint_groups: string
}

export type NoticeKind =
  'record_changed' | 'record_busy' | 'record_freed' | 'maintenance_on' | 'maintenance_off' | 'people_changed'

export interface Notice {
  kind: NoticeKind | string
  record_kind?: string | null
  record_id?: string | null
  holder?: string | null
  closed_by?: string | null
  [field: string]: unknown
}

export type CatchUpReply = { status: 'notices'; notices: Notice[]; mark: Mark } | { status: 'start_over'; mark: Mark }

// The people of a shared budget and what each may reach.
export type Grants = Partial<Record<Area, Access>>

export interface Person {
  id: string
  login: string
  display_name: string
  is_owner: boolean
  is_active: boolean
  created_at: string
  updated_at: string
  row_version: number
  grants: Grants
}

export type CreatePersonRequest = NewUser

export interface Device {
  id: string
  label: string
  paired_at: string
  last_seen_at: string | null
  is_revoked: boolean
}
