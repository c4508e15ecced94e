// The Sharing and People screens and the shell's sharing banners, driven
// through real windows: one computer managing its people, then two
// instances (separate HOMEs and data folders, the host listening on
// 127.0.0.1) that pair, sign in, hold and change the same record, and part.
import assert from 'node:assert/strict'
import net from 'node:net'
import { after, before, describe, it } from 'node:test'
import { invokeInPage, startApp, tempProfile } from './harness.mjs'
import { HOSTILE_CODE, startHostileHost } from './hostileHost.mjs'
import { enter, screens, waitGone } from './screens.mjs'

const PASSWORD = 'Secret123'
// The test build then hosts on 127.0.0.1 only and announces nothing.
const LOOPBACK = { VK_TEST_SHARING_LOOPBACK: '1' }
const IDENTITY = /^([0-9A-F]{4} ){15}[0-9A-F]{4}$/

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

async function personCard(s, name) {
  for (const c of await s.$$('[data-test="person"]'))
    if ((await c.$('[data-test="person-name"]').getText()) === name) return c
  throw new Error(`no card for ${name}`)
}

// The screen helpers of one window, with a many-element finder.
function helpers(browser) {
  return { ...screens(browser), $$: (sel) => browser.$$(sel), browser }
}

// Whether this build has the hosting and joining commands.
async function sharingAvailable(browser) {
  const reply = await invokeInPage(browser, 'close_pairing', {})
  return !(reply.ok === false && /not found/.test(String(reply.error)))
}

let host
let hostProfile
let h

before(async () => {
  hostProfile = tempProfile()
  host = await startApp(hostProfile, LOOPBACK)
  await enter(host.browser)
  h = helpers(host.browser)
})
after(async () => {
  await host?.stop()
  hostProfile?.remove()
})

describe('People', () => {
  it('starts empty, and adding a person checks the password on the core', async () => {
    await h.open('/people', 'People')
    await h.$('[data-test="people-empty"]').waitForExist({ timeout: 5000 })
    await h.shootBoth('people-empty')
    await h.$('[data-test="add-person"]').click()
    await h.$('[data-test="add-name"]').setValue('Ann Lee')
    await h.$('[data-test="add-login"]').setValue('ann')
    await h.$('[data-test="add-password"]').setValue('short')
    assert.equal(await h.$('[data-test="preset-spending"]').getAttribute('aria-pressed'), 'true')
    await h.$('[data-test="preset-full"]').click()
    await h.$('[data-test="add-submit"]').click()
    await h.shown('[data-test="people-error"]', 'Password must be at least 8 characters.')
    await h.$('[data-test="add-password"]').setValue(PASSWORD)
    await h.$('[data-test="add-submit"]').click()
    await h.shown('[data-test="people-success"]', 'Ann Lee can now sign in.')
    const [ann] = await h.op('list_users')
    assert.deepEqual(
      [ann.login, ann.is_owner, ann.grants],
      ['ann', false, { money: 'write', planning: 'write', structure: 'write', reports: 'read' }],
    )
    assert.equal(await (await personCard(h, 'Ann Lee')).$('[data-test="person-summary"]').getText(), 'Full access')
  })

  it('changes access area by area, deactivates, and asks before removing', async () => {
    await h.op('create_user', {
      login: 'bo',
      displayName: 'Bo',
      password: PASSWORD,
      isOwner: false,
      grants: { money: 'read' },
    })
    // The people_changed notice is only followed while sharing; reopen.
    await h.open('/', 'Dashboard')
    await h.open('/people', 'People')
    let bo = await personCard(h, 'Bo')
    assert.equal(await bo.$('[data-test="person-summary"]').getText(), 'Money (view)')
    await bo.$('[data-test="change-access"]').click()
    await h.$('[data-test="area-table"]').waitForExist({ timeout: 5000 })
    await h.$('[data-test="level-admin-read"]').click()
    await h.shootBoth('people-change-access')
    await h.$('[data-test="access-save"]').click()
    await h.shown('[data-test="people-success"]', "Bo's access was updated.")
    bo = await personCard(h, 'Bo')
    assert.equal(await bo.$('[data-test="person-summary"]').getText(), 'Money (view), Admin (view)')

    await bo.$('[data-test="toggle-active"]').click()
    await h.shown('[data-test="people-success"]', 'Bo can no longer sign in.')
    const names = []
    for (const n of await h.$$('[data-test="person-name"]')) names.push(await n.getText())
    assert.deepEqual(names, ['Ann Lee', 'Bo'])
    bo = await personCard(h, 'Bo')
    assert.equal(await bo.$('[data-test="deactivated"]').getText(), 'Deactivated')

    await bo.$('[data-test="remove-person"]').click()
    assert.equal(
      await h.alertText(false),
      'Remove Bo? They will be signed out at once and cannot sign in again. What they recorded stays in the budget.',
    )
    assert.equal((await h.op('list_users')).length, 2)
    await (await personCard(h, 'Bo')).$('[data-test="remove-person"]').click()
    await h.alertText(true)
    await h.shown('[data-test="people-success"]', 'Bo was removed.')
    await h.shootBoth('people-list')
  })
})

describe('Sharing, on one computer', () => {
  it('idle: the host card and the join card, with nobody heard on the network', async () => {
    await h.open('/sharing', 'Sharing')
    await h.$('[data-test="host-card"]').waitForExist({ timeout: 5000 })
    assert.equal(await h.text('[data-test="join-card"] h2'), 'Join a budget')
    await h.$('[data-test="nobody-found"]').waitForExist({ timeout: 15000 })
    assert.equal(await h.$('[data-test="pair"]').isEnabled(), false)
    await h.shootBoth('sharing-idle')
  })
})

// The second computer: paired, signed in, then cut off.
describe('Sharing between two computers', () => {
  let joiner
  let joinerProfile
  let j
  let port
  let available = true

  before(async () => {
    available = await sharingAvailable(host.browser)
    if (!available) return
    joinerProfile = tempProfile()
    joiner = await startApp(joinerProfile, LOOPBACK)
    await enter(joiner.browser)
    j = helpers(joiner.browser)
    port = await freePort()
    // The joiner's own budget, which it shows again once it hosts it.
    await j.op('create_account', {
      request: { name: 'Own Savings', account_type: 'savings', starting_balance: '25' },
    })
  })
  after(async () => {
    await joiner?.stop()
    joinerProfile?.remove()
  })

  it('the host starts hosting and shows where and who it is', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    await h.open('/sharing', 'Sharing')
    await h.$('[data-test="host-port"]').setValue(String(port))
    await h.$('[data-test="start-hosting"]').click()
    await h.$('[data-test="hosting-card"]').waitForExist({ timeout: 10000 })
    if (await h.$('[data-test="host-address"]').isExisting())
      assert.match(await h.text('[data-test="host-address"]'), new RegExp(`^Others can connect to .+:${port}$`))
    else
      assert.equal(
        await h.text('[data-test="no-network"]'),
        'This computer does not seem to be connected to a network, so others cannot reach it yet.',
      )
    assert.equal(
      await h.text('[data-test="firewall"]'),
      `If a firewall is running here, allow incoming TCP connections on port ${port}.`,
    )
    assert.match(await h.text('[data-test="identity-code"]'), IDENTITY)
    assert.equal(await h.text('[data-test="people-count"]'), '1 person can sign in from another computer.')
    await h.$('[data-test="open-pairing"]').click()
    await h.$('[data-test="pairing-code"]').waitForExist({ timeout: 5000 })
    assert.match(await h.text('[data-test="pairing-code"]'), /^[A-Z0-9]{8}$/)
    assert.equal(await h.text('[data-test="open-pairing"]'), 'New code')
    await h.shootBoth('sharing-hosting')
  })

  it('the joiner pairs, confirms the identity and signs in as a person of the host', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    const code = await h.text('[data-test="pairing-code"]')
    const identity = await h.text('[data-test="identity-code"]')
    await j.open('/sharing', 'Sharing')
    await j.$('[data-test="join-address"]').setValue(`127.0.0.1:${port}`)
    await j.$('[data-test="join-code"]').setValue(code)
    await j.$('[data-test="join-label"]').setValue('Kitchen laptop')
    await j.$('[data-test="pair"]').click()
    await j.shown('[data-test="saved-identity"]', `Host identity: ${identity}`)
    assert.equal(
      await j.text('[data-test="saved-address"]'),
      `This computer is paired with the budget at 127.0.0.1:${port}.`,
    )
    // Paired but not signed in: the next start opens Sharing by itself.
    await j.open('/', 'Dashboard')
    await j.browser.refresh()
    await j.$('[data-test="saved-identity"]').waitForExist({ timeout: 15000 })
    assert.equal(await j.browser.execute(() => location.pathname), '/sharing')
    await j.$('[data-test="sign-in-login"]').setValue('ann')
    await j.$('[data-test="sign-in-password"]').setValue(PASSWORD)
    assert.equal(await j.$('[data-test="sign-in"]').isEnabled(), false)
    await j.shootBoth('sharing-confirm-identity')
    await j.$('[data-test="confirm-identity"]').click()
    await j.$('[data-test="sign-in"]').click()
    await j.shown('[data-test="connected-as"]', 'Connected as Ann Lee')
    assert.match(
      await j.text('[data-test="sharing-banner"] span'),
      /^Working in the budget on .+, signed in as Ann Lee\.$/,
    )
    await j.shootBoth('sharing-connected')

    await h.shown(
      '[data-test="sharing-banner"] span',
      'Ann Lee on Kitchen laptop is also working in this budget.',
      15000,
    )
    await h.$('[data-test="seat"]').waitForExist({ timeout: 5000 })
    assert.match(await h.text('[data-test="seat"]'), /^Ann Lee on Kitchen laptop\s*active just now$/)
  })

  it('an edit on the joiner holds the record on the host until the joiner leaves it', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    await h.op('create_account', {
      request: { name: 'Shared Checking', account_type: 'checking', starting_balance: '100' },
    })
    await j.open('/accounts', 'Accounts')
    await j.$('[data-test="account-edit"]').click()
    await j.browser.waitUntil(() => j.$('[data-test="edit-save"]').isEnabled(), {
      timeout: 10000,
      timeoutMsg: 'the joiner did not get the hold',
    })

    await h.open('/accounts', 'Accounts')
    await h.$('[data-test="account-edit"]').click()
    await h.$('[data-test="edit-hold-notice"]').waitForExist({ timeout: 10000 })
    assert.match(
      await h.text('[data-test="edit-hold-notice"]'),
      /You can look, but changes are paused until Ann Lee has finished\./,
    )
    assert.equal(await h.$('[data-test="edit-save"]').isEnabled(), false)
    assert.equal(await h.$('[data-test="edit-name"]').isEnabled(), false)
    await h.shootBoth('accounts-held-elsewhere')

    await j.$('[data-test="modal-close"]').click()
    await h.browser.waitUntil(() => h.$('[data-test="edit-save"]').isEnabled(), {
      timeout: 12000,
      timeoutMsg: 'the host form stayed read-only',
    })
    assert.equal(await h.$('[data-test="edit-hold-notice"]').isExisting(), false)
    await h.$('[data-test="modal-close"]').click()
  })

  it("the joiner's Transactions lists the host's rows as the host does, and a write there on its next open", async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    const account = (await h.op('get_accounts')).find((a) => a.name === 'Shared Checking').id
    const spend = (description, amount, date) =>
      h.op('create_transaction', {
        request: { account_id: account, transaction_type: 'expense', amount, date, description },
      })
    await spend('Corner Grocer "Café" \\ Ünïcode 😀', '12.34', '2026-03-01')
    await spend('Bus pass', '45.00', '2026-03-02')
    const rows = async (s) =>
      s.browser.execute(() =>
        [...document.querySelectorAll('[data-test="transaction-row"]')].map((r) => r.innerText.replace(/\s+/g, ' ')),
      )
    await h.open('/transactions', 'Transactions')
    const hostRows = await rows(h)
    assert.equal(hostRows.length, 2)
    await j.open('/transactions', 'Transactions')
    assert.deepEqual(await rows(j), hostRows)
    assert.match(hostRows.join('\n'), /Corner Grocer "Café" \\ Ünïcode 😀/)

    // A write on the host: the joiner's kept listing is not handed out again.
    await spend('Written on the host', '7.00', '2026-03-03')
    await j.open('/about', 'About')
    await j.open('/transactions', 'Transactions')
    await j.browser.waitUntil(async () => (await rows(j)).length === 3, {
      timeout: 10000,
      timeoutMsg: 'the write on the host never reached the joined listing',
    })
    await h.open('/about', 'About')
    await h.open('/transactions', 'Transactions')
    assert.deepEqual(await rows(j), await rows(h))
    await j.shootBoth('joined-transactions')
    // Both on Accounts again, where the next steps begin.
    await h.open('/accounts', 'Accounts')
    await j.open('/accounts', 'Accounts')
  })

  it('a save on the host after the joiner changed the record offers both choices', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    await j.$('[data-test="account-edit"]').click()
    const jsave = j.$('[data-test="edit-save"]')
    await j.browser.waitUntil(() => jsave.isEnabled(), { timeout: 10000 })
    await j.$('[data-test="edit-name"]').setValue('Shared Checking (Ann)')
    await jsave.click()
    await waitGone(j.browser, '[data-test="edit-account-dialog"]', 10000)

    // The host's list still shows the version it loaded.
    await h.$('[data-test="account-edit"]').click()
    const hsave = h.$('[data-test="edit-save"]')
    await h.browser.waitUntil(() => hsave.isEnabled(), { timeout: 10000 })
    await h.$('[data-test="edit-institution"]').setValue('First Bank')
    await hsave.click()
    await h.$('[data-test="save-refusal"]').waitForExist({ timeout: 10000 })
    assert.match(
      await h.text('[data-test="save-refusal"]'),
      /This account was changed by someone else while you were editing it/,
    )
    assert.equal(await h.text('[data-test="load-latest"]'), 'Load their version')
    assert.equal(await h.text('[data-test="keep-mine"]'), 'Keep my edits')
    await h.shootBoth('accounts-stale-after-joiner')
    await h.$('[data-test="load-latest"]').click()
    await h.browser.waitUntil(
      async () => (await h.$('[data-test="edit-name"]').getValue()) === 'Shared Checking (Ann)',
      { timeout: 5000 },
    )
    await h.$('[data-test="modal-close"]').click()
  })

  it('closing for maintenance on the host reaches the joiner; a wrong current password is refused', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    const closed =
      'This computer has closed this budget for maintenance. You can still look at it, but changes are paused.'
    await j.open('/sharing', 'Sharing')
    await h.open('/sharing', 'Sharing')
    await h.$('[data-test="close-maintenance"]').click()
    await h.shown('[data-test="reopen"]', 'Reopen (This computer closed it)')
    await h.shown('[data-test="sharing-maintenance"]', closed)
    await j.shown('[data-test="sharing-maintenance"]', closed, 15000)

    await j.$('[data-test="own-password-toggle"]').click()
    await j.$('[data-test="current-password"]').setValue('Wrong1234')
    await j.$('[data-test="new-password"]').setValue('Newpass123')
    await j.$('[data-test="change-password"]').click()
    await j.shown('[data-test="sharing-notice"]', 'Could not change your password: Your current password is not right.')
    await j.shootBoth('sharing-connected-maintenance')

    await h.$('[data-test="reopen"]').click()
    await h.$('[data-test="close-maintenance"]').waitForExist({ timeout: 5000 })
    await waitGone(j.browser, '[data-test="sharing-maintenance"]', 15000)
  })

  it('"Disconnect everyone" asks first; revoking shows the joiner the lost banner', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    await h.$('[data-test="sharing-banner"] button').click()
    assert.equal(
      await h.alertText(false),
      'Disconnect Ann Lee and stop hosting? Nobody can join this budget again until you start hosting from Sharing.',
    )
    assert.equal((await h.local('hosting_status')).hosting, true)
    await h.shootBoth('sharing-hosting-banner')

    await j.open('/accounts', 'Accounts')
    await h.open('/sharing', 'Sharing')
    await h.$('[data-test="device"]').waitForExist({ timeout: 5000 })
    assert.equal(await h.text('[data-test="device"] span'), 'Kitchen laptop')
    await h.$('[data-test="revoke"]').click()
    // The device list redraws as the row goes: asked of the page, not
    // through an element the driver may find just as it is removed.
    await h.gone('[data-test="revoke"]')

    await j.$('[data-test="lost-banner"]').waitForExist({ timeout: 15000 })
    assert.match(
      await j.text('[data-test="lost-banner"]'),
      /Nothing here can be shown or saved until you sign in again\.\s*Sign in again$/,
    )
    assert.equal(await j.$('[data-test="sharing-banner"]').isExisting(), false)
    await j.shootBoth('lost-banner')
    await j.$('[data-test="lost-banner"] a').click()
    await j.$('[data-test="sharing-lost"]').waitForExist({ timeout: 5000 })
    assert.equal(await j.$('[data-test="lost-banner"]').isExisting(), false)
  })

  it('the cut-off joiner hosts its own budget: the lost state ends and its screens show its own data', async (t) => {
    if (!available) return t.skip('this build has no hosting commands')
    await j.$('[data-test="host-port"]').setValue(String(await freePort()))
    await j.$('[data-test="start-hosting"]').click()
    await j.$('[data-test="hosting-card"]').waitForExist({ timeout: 10000 })
    assert.equal(await j.$('[data-test="sharing-lost"]').isExisting(), false)
    assert.equal(await j.$('[data-test="lost-banner"]').isExisting(), false)
    const status = await j.local('hosting_status')
    assert.deepEqual([status.hosting, status.lost, status.lost_reason], [true, false, null])
    await j.shootBoth('sharing-hosting-after-lost')

    await j.open('/accounts', 'Accounts')
    await j.shown('[data-test="account-name"]', 'Own Savings')
    assert.equal((await j.$$('[data-test="account-card"]')).length, 1)
    assert.equal(await j.$('[data-test="lost-banner"]').isExisting(), false)
    await j.shootBoth('accounts-own-after-lost')
  })
})

// A window joined to a stand-in host on 127.0.0.3 that stalls its listing
// or claims one far past any budget: leaving stays in reach over the busy
// overlay, and a refused reply says so where the list would be.
describe('A joined window and a host that misbehaves', () => {
  let stuck
  let stuckProfile
  let s
  let hostile

  before(async () => {
    hostile = await startHostileHost('127.0.0.3')
    stuckProfile = tempProfile()
    stuck = await startApp(stuckProfile, LOOPBACK)
    await enter(stuck.browser)
    s = helpers(stuck.browser)
  })
  after(async () => {
    await stuck?.stop()
    stuckProfile?.remove()
    await hostile?.stop()
  })

  async function signIn() {
    await s.open('/sharing', 'Sharing')
    await s.$('[data-test="sign-in-login"]').setValue('ann')
    await s.$('[data-test="sign-in-password"]').setValue(PASSWORD)
    // Asked only before the first sign-in to this host.
    if (await s.$('[data-test="confirm-identity"]').isExisting()) await s.$('[data-test="confirm-identity"]').click()
    await s.$('[data-test="sign-in"]').click()
    await s.$('[data-test="sharing-banner"]').waitForExist({ timeout: 15000 })
  }

  it('the banner’s Disconnect works while "Loading Transactions..." waits for a stalled host', async () => {
    await s.open('/sharing', 'Sharing')
    await s.$('[data-test="join-address"]').setValue(hostile.address)
    await s.$('[data-test="join-code"]').setValue(HOSTILE_CODE)
    await s.$('[data-test="pair"]').click()
    await s.$('[data-test="saved-identity"]').waitForExist({ timeout: 15000 })
    await signIn()

    hostile.mode = 'stall'
    await s.$('a[href="/transactions"]').click()
    await s.shown('[data-test="busy-overlay"] p', 'Loading Transactions...', 15000)
    assert.equal(await s.$('[data-test="sharing-banner"] button').isClickable(), true)
    await s.shootBoth('joined-stalled-host')
    const started = Date.now()
    // A click the overlay intercepts fails here.
    await s.$('[data-test="sharing-banner"] button').click()
    await waitGone(stuck.browser, '[data-test="sharing-banner"]', 5000)
    await waitGone(stuck.browser, '[data-test="busy-overlay"]', 5000)
    assert.ok(Date.now() - started < 5000)
    const status = await s.local('hosting_status')
    assert.deepEqual([status.connected, status.lost], [false, false])
  })

  it('a reply claimed past the limit is refused and said so where the list would be', async () => {
    hostile.mode = 'huge'
    await signIn()
    await s.$('a[href="/transactions"]').click()
    await s.shown(
      '[data-test="load-error"]',
      'The transactions could not be loaded.The computer hosting the budget sent an answer this computer cannot use. Sign in again from Sharing; if it happens again, update vornKettle on both computers.',
      60000,
    )
    assert.equal(await s.$('[data-test="empty-list"]').isExisting(), false)
    // The refused reply also ended the connection: the lost banner follows.
    await s.$('[data-test="lost-banner"]').waitForExist({ timeout: 15000 })
    // Said in words a person can act on; the reader's own stay in the log.
    assert.match(await s.text('[data-test="lost-banner"]'), /on both computers\. Nothing here can be shown/)
    assert.doesNotMatch(await s.text('[data-test="lost-banner"]'), /byte limit/)
    await s.shootBoth('joined-refused-reply')
  })

  it('a listing of objects that are no transactions is refused with a sentence, not shown as empty rows', async () => {
    hostile.mode = 'not-records'
    await signIn()
    await s.$('a[href="/transactions"]').click()
    await s.shown(
      '[data-test="load-error"]',
      'The transactions could not be loaded.The computer hosting the budget sent a list of transactions this computer cannot read. Try again; if it happens again, update vornKettle on both computers.',
      60000,
    )
    assert.equal(await s.$('[data-test="empty-list"]').isExisting(), false)
    assert.doesNotMatch(await s.text('main'), /200,000|Showing/)
    // Refused, not lost: the connection is still in step.
    const status = await s.local('hosting_status')
    assert.deepEqual([status.connected, status.lost], [true, false])
    await s.shootBoth('joined-not-records')
  })
})
