// Typed wrappers of the edit holds.
import * as client from '../lib/api'
import type { Held, HoldKind } from './types'

export const leaseAcquire = client.leaseAcquire as (kind: HoldKind, recordId: string) => Promise<Held>
export const leaseRenew = client.leaseRenew as (kind: HoldKind, recordId: string) => Promise<Held>
export const leaseRelease = client.leaseRelease as (kind: HoldKind, recordId: string) => Promise<Held>
