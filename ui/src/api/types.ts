// The records and requests exchanged with the core, as JSON carries them:
// money is decimal text (a number is accepted on input), dates are
// "YYYY-MM-DD", times ISO 8601 text, enumerations lower snake_case. Every
// record the core reads or writes, and the enumerations they hold, is made
// from its field table into records.ts (tools/interface_tables) and
// re-exported here; below are only the names the screens know some of them
// by, each the generated type itself (scripts/check-generated refuses a
// type written out here by hand).
export * from './records'
import type { ClosedSign, LeaseKind, NewUser, Person, RecurrenceFrequency } from './records'

export type Frequency = RecurrenceFrequency
export type HoldKind = LeaseKind
export type MaintenanceSign = ClosedSign
export type CreatePersonRequest = NewUser
// What a person may reach, area by area.
export type Grants = Person['grants']
