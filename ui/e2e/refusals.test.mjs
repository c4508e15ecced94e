// The screens that load data, in a real window joined to a stand-in host on
// 127.0.0.4 that refuses one read of each: the host's sentence stands where
// the data would be and the screen's empty state does not, and once the host
// answers again the screen shows what it has (nothing: the stand-in keeps no
// budget). Last, a reply claimed past the limit is said the same way before
// the connection is lost.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startApp, tempProfile } from './harness.mjs'
import { HOSTILE_CODE, startHostileHost } from './hostileHost.mjs'
import { enter, screens } from './screens.mjs'

const LOOPBACK = { VK_TEST_SHARING_LOOPBACK: '1' }
const SENTENCE = 'Ann has closed this budget for maintenance.'
const OVERSIZED =
  'The computer hosting the budget sent an answer this computer cannot use. Sign in again from Sharing; if it happens again, update vornKettle on both computers.'

// screen name, route, heading, the read refused, what its notices name (in
// page order), and its empty state: hidden while refused, shown once answered.
const SCREENS = [
  ['dashboard', '/', 'Dashboard', 'get_transactions', ['transactions', 'transactions', 'transactions'], 'welcome'],
  ['accounts', '/accounts', 'Accounts', 'get_accounts', ['accounts'], 'no-accounts'],
  ['categories', '/categories', 'Categories', 'get_categories', ['categories'], 'categories-empty'],
  ['budgets', '/budgets', 'Budgets', 'get_budget_status', ['budgets'], 'budgets-empty'],
  ['goals', '/goals', 'Savings Goals', 'get_goals', ['goals'], 'goals-empty'],
  ['recurring', '/recurring', 'Recurring Transactions', 'get_recurring', ['recurring transactions'], 'recurring-empty'],
  ['calendar', '/calendar', 'Calendar', 'get_calendar_events', ['transactions'], null],
  ['payees', '/payees', 'Payees & Merchants', 'get_transactions', ['payees'], 'payees-empty'],
  ['reports', '/reports', 'Reports', 'get_spending_by_category', ['reports'], null],
  ['import', '/import', 'Import Transactions', 'get_accounts', ['accounts'], null],
]

let app
let profile
let hostile
let s

// The notices on the page, each as [what it names, its text].
async function notices() {
  return s.browser.execute(() =>
    [...document.querySelectorAll('[data-test="load-error"]')].map((n) => [n.dataset.what, n.innerText.trim()]),
  )
}

async function waitNotices(expected, timeout = 15000) {
  let last
  await s.browser.waitUntil(async () => JSON.stringify((last = await notices())) === JSON.stringify(expected), {
    timeout,
    timeoutMsg: `the notices never read ${JSON.stringify(expected)} (last: ${JSON.stringify(last)})`,
  })
}

const said = (what, reason) => [what, `The ${what} could not be loaded.\n${reason}`]

before(async () => {
  hostile = await startHostileHost('127.0.0.4')
  profile = tempProfile()
  app = await startApp(profile, LOOPBACK)
  await enter(app.browser)
  s = { ...screens(app.browser), browser: app.browser }
  await s.open('/sharing', 'Sharing')
  await s.$('[data-test="join-address"]').setValue(hostile.address)
  await s.$('[data-test="join-code"]').setValue(HOSTILE_CODE)
  await s.$('[data-test="pair"]').click()
  await s.$('[data-test="saved-identity"]').waitForExist({ timeout: 15000 })
  await s.$('[data-test="sign-in-login"]').setValue('ann')
  await s.$('[data-test="sign-in-password"]').setValue('Secret123')
  if (await s.$('[data-test="confirm-identity"]').isExisting()) await s.$('[data-test="confirm-identity"]').click()
  await s.$('[data-test="sign-in"]').click()
  await s.$('[data-test="sharing-banner"]').waitForExist({ timeout: 15000 })
})
after(async () => {
  await app?.stop()
  profile?.remove()
  await hostile?.stop()
})

describe('A joined window whose host refuses a screen’s read', () => {
  for (const [name, route, heading, command, named, empty] of SCREENS) {
    it(`${name}: the host’s sentence stands where the data would be, until the host answers`, async () => {
      hostile.refuse.set(command, SENTENCE)
      try {
        await s.open(route, heading)
        await waitNotices(named.map((what) => said(what, SENTENCE)))
        if (empty) assert.equal(await s.$(`[data-test="${empty}"]`).isExisting(), false)
        await s.shootBoth(`refused-${name}`)
      } finally {
        hostile.refuse.delete(command)
      }
      // Read again (by coming back), the screen shows the host's answer.
      await s.open('/sharing', 'Sharing')
      await s.open(route, heading)
      if (empty) await s.$(`[data-test="${empty}"]`).waitForExist({ timeout: 15000 })
      await waitNotices([])
    })
  }

  it('calendar bills: the sentence stands for the month’s figures and the upcoming list', async () => {
    hostile.refuse.set('get_upcoming_recurring', SENTENCE)
    try {
      await s.open('/calendar', 'Calendar')
      await s.$('[data-test="mode-bills"]').click()
      await waitNotices([said('upcoming bills', SENTENCE), said('upcoming bills', SENTENCE)])
      assert.equal(await s.$('[data-test="bill-figures"]').isExisting(), false)
      assert.equal(await s.$('[data-test="no-upcoming"]').isExisting(), false)
      await s.shootBoth('refused-calendar-bills')
    } finally {
      hostile.refuse.delete('get_upcoming_recurring')
    }
    // Another month is read anew.
    await s.$('.fc-next-button').click()
    await s.$('[data-test="no-upcoming"]').waitForExist({ timeout: 15000 })
    await waitNotices([])
    await s.$('[data-test="mode-transactions"]').click()
  })

  it('a reply claimed past the limit is said where the accounts would be, then the connection is lost', async () => {
    hostile.refuse.set('get_accounts', 'huge')
    await s.open('/accounts', 'Accounts')
    await waitNotices([said('accounts', OVERSIZED)], 60000)
    assert.equal(await s.$('[data-test="no-accounts"]').isExisting(), false)
    assert.equal(await s.$('[data-test="net-worth"]').isExisting(), false)
    await s.$('[data-test="lost-banner"]').waitForExist({ timeout: 15000 })
    await s.shootBoth('refused-oversized-accounts')
  })
})
