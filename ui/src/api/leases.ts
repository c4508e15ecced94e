// Typed wrappers of the edit holds.
export { leaseAcquire, leaseRenew, leaseRelease } from '../lib/api'
