import { describe, expect, it } from 'vitest'
import { firewallPort, modeOf, peopleCountLine, relativeTime } from './sharing'

describe('sharing texts', () => {
  const now = Date.parse('2026-12-15T12:00:00Z')
  it.each([
    [20, 'just now'],
    [29, 'just now'],
    [30, '1 min ago'],
    [90, '2 min ago'],
    [59 * 60, '59 min ago'],
    [65 * 60, '1 hour ago'],
    [90 * 60, '2 hours ago'],
    [5 * 3600, '5 hours ago'],
  ])('%i s ago is "active %s"', (seconds, text) => {
    expect(relativeTime(new Date(now - seconds * 1000).toISOString(), now)).toBe(text)
  })

  it.each([
    [['192.168.1.20:7420', '10.0.0.5:7420'], '7420'],
    [['127.0.0.1:9001'], '9001'],
    [[], '7420'],
  ])("the firewall line names the first address's port", (addresses, port) => {
    expect(firewallPort(addresses)).toBe(port)
  })

  it('counts people and picks the mode', () => {
    expect([peopleCountLine(1), peopleCountLine(2)]).toEqual([
      '1 person can sign in from another computer.',
      '2 people can sign in from another computer.',
    ])
    expect(peopleCountLine(0)).toMatch(/^Nobody can sign in from another computer yet\./)
    expect([
      modeOf({ connected: true, hosting: true }),
      modeOf({ connected: false, hosting: true }),
      modeOf({ connected: false, hosting: false }),
    ]).toEqual(['connected', 'hosting', 'idle'])
  })
})
