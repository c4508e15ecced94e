import type { Seat } from './api/types'

type Who = Pick<Seat, 'person' | 'computer'>

// "A on X", "A on X and B on Y", "A on X, B on Y and C on Z".
export function peoplePhrase(people: readonly Who[]): string {
  const entries = people.map((p) => `${p.person} on ${p.computer}`)
  if (entries.length <= 1) return entries[0] ?? ''
  return entries.slice(0, -1).join(', ') + ' and ' + entries[entries.length - 1]
}

export function hostingLine(people: readonly Who[]): string {
  return `${peoplePhrase(people)} ${people.length === 1 ? 'is' : 'are'} also working in this budget. `
}

export function stopHostingQuestion(people: readonly Who[]): string {
  const who = people.length === 1 ? people[0].person : 'everyone'
  return `Disconnect ${who} and stop hosting? Nobody can join this budget again until you start hosting from Sharing.`
}
