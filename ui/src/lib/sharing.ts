// Small texts of the Sharing screen.
import type { HostingStatus } from '../api/types'

export const DEFAULT_PORT = '7420'

export type SharingMode = 'connected' | 'hosting' | 'idle'

export function modeOf(status: Pick<HostingStatus, 'connected' | 'hosting'>): SharingMode {
  if (status.connected) return 'connected'
  if (status.hosting) return 'hosting'
  return 'idle'
}

// The port a firewall must let through: the one the first address names.
export function firewallPort(addresses: readonly string[]): string {
  const first = addresses[0]
  if (!first) return DEFAULT_PORT
  return first.slice(first.lastIndexOf(':') + 1)
}

// Halves round up, as people read "a minute and a half" as two.
const roundHalfUp = (x: number) => Math.floor(x + 0.5)

// "just now", "3 min ago", "1 hour ago", "2 hours ago".
export function relativeTime(time: string | number | Date, now: number = Date.now()): string {
  const then = time instanceof Date ? time.getTime() : typeof time === 'number' ? time : Date.parse(time)
  const minutes = roundHalfUp((now - then) / 60_000)
  if (minutes < 1) return 'just now'
  if (minutes < 60) return `${minutes} min ago`
  const hours = roundHalfUp(minutes / 60)
  return `${hours} hour${hours === 1 ? '' : 's'} ago`
}

export function peopleCountLine(count: number): string {
  if (count === 0)
    return 'Nobody can sign in from another computer yet. Pairing a computer only lets it ask; each person also needs a login of their own.'
  return `${count} ${count === 1 ? 'person' : 'people'} can sign in from another computer.`
}
