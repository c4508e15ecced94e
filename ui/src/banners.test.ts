import { describe, expect, it } from 'vitest'
import { hostingLine, stopHostingQuestion } from './banners'

const seat = (person: string, computer: string) => ({ person, computer })

describe('hosting banner', () => {
  it.each([
    [[seat('Ann', 'Desk')], 'Ann on Desk is also working in this budget. ', 'Disconnect Ann and stop hosting?'],
    [
      [seat('Ann', 'Desk'), seat('Bo', 'Lap')],
      'Ann on Desk and Bo on Lap are also working in this budget. ',
      'Disconnect everyone and stop hosting?',
    ],
    [
      [seat('Ann', 'Desk'), seat('Bo', 'Lap'), seat('Cy', 'Pad')],
      'Ann on Desk, Bo on Lap and Cy on Pad are also working in this budget. ',
      'Disconnect everyone and stop hosting?',
    ],
  ])('names the people and asks before stopping', (people, line, question) => {
    expect(hostingLine(people)).toBe(line)
    expect(stopHostingQuestion(people)).toBe(
      `${question} Nobody can join this budget again until you start hosting from Sharing.`,
    )
  })
})
