import { describe, expect, it } from 'vitest'
import { navigation } from './navigation'
import { routes } from './router'

describe('navigation from the routes', () => {
  it('lists every screen in the sidebar order with its path', () => {
    expect(navigation.map((e) => [e.name, e.path])).toEqual([
      ['Dashboard', '/'],
      ['Calendar', '/calendar'],
      ['Transactions', '/transactions'],
      ['Accounts', '/accounts'],
      ['Budgets', '/budgets'],
      ['Categories', '/categories'],
      ['Payees', '/payees'],
      ['Goals', '/goals'],
      ['Recurring', '/recurring'],
      ['Reports', '/reports'],
      ['Import', '/import'],
      ['Sharing', '/sharing'],
      ['People', '/people'],
      ['Settings', '/settings'],
      ['About', '/about'],
    ])
  })

  it('gives each entry its own icon and every entry a route of its own', () => {
    const icons = navigation.map((e) => e.icon)
    expect(icons.every((d) => /^M[\d.]/.test(d))).toBe(true)
    expect(new Set(icons).size).toBe(icons.length)
    expect(new Set(navigation.map((e) => e.path)).size).toBe(routes.length)
  })
})
