// A month kept by hand through the real window: a split purchase counted
// once on every screen, transfers made as pairs and shown with each
// account's own sign, forms that say why they refuse, the password lock's
// rule, goals at their target, and an import error that clears.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { answerNextDialog, invokeInPage, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

let profile
let app
let browser
let s
let checking
let savings

const pad = (n) => String(n).padStart(2, '0')
const now = new Date()
const thisMonth = (day) => `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(day)}`
const BLANK_NAME = 'Enter a name: a name of only spaces cannot be saved.'
const RANGE =
  'This amount is outside the range of money amounts that can be kept and shown exactly: use at most 15 digits.'

async function rowOf(description) {
  const rows = await browser.$$('[data-test="transaction-row"]')
  for (const r of rows) if ((await r.$('[data-test="row-description"]').getText()) === description) return r
  throw new Error(`no row for ${description}`)
}

async function spending() {
  const out = []
  for (const r of await browser.$$('[data-test="spending-row"]')) out.push((await r.getText()).replace(/\s+/g, ''))
  return out
}

// Both themes of what is on screen, each shot once the page has drawn it.
async function shootBoth(name) {
  for (const theme of ['light', 'dark']) {
    await s.setTheme(theme)
    await browser.executeAsync((done) =>
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200))),
    )
    await s.shoot(name)
  }
  await s.setTheme('light')
}

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  s = screens(browser)
  await enter(browser)
  checking = await s.op('create_account', {
    request: { name: 'Checking', account_type: 'checking', balance: '1000.00' },
  })
  savings = await s.op('create_account', { request: { name: 'Savings', account_type: 'savings', balance: '0' } })
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

describe('A split purchase', () => {
  let shopping
  let megamart

  before(async () => {
    shopping = (await s.op('get_categories')).find((c) => c.name === 'Shopping')
    const add = (request) =>
      s.op('create_transaction', { request: { account_id: checking.id, date: thisMonth(3), ...request } })
    await add({ transaction_type: 'income', amount: '3000.00', description: 'Salary' })
    await add({ transaction_type: 'expense', amount: '2261.96', description: 'Rent' })
    // Categorised before the split, as auto-categorising would leave it.
    megamart = await add({
      transaction_type: 'expense',
      amount: '212.40',
      description: 'Megamart',
      category_id: shopping.id,
    })
  })

  it('splits on Transactions and still totals $2,474.36 of expenses', async () => {
    await s.open('/transactions', 'Transactions')
    await s.shown('[data-test="total-expenses"]', '$2,474.36')
    await (await rowOf('Megamart')).$('[data-test="row-split"]').click()
    await browser.waitUntil(async () => /Balanced/.test(await s.text('[data-test="split-status"]')), {
      timeout: 5000,
      timeoutMsg: 'the split never balanced',
    })
    await s.$('[data-test="split-save"]').click()
    await s.gone('[data-test="split-save"]')
    await s.idle()
    assert.equal((await browser.$$('[data-test="badge-part"]')).length, 2)
    await s.shown('[data-test="total-expenses"]', '$2,474.36')
    assert.equal(await s.text('[data-test="total-net"]'), '$525.64')
    assert.equal(await s.text('[data-test="total-count"]'), '5')
    await shootBoth('split-transactions')
  })

  it("the Dashboard, Reports and the calendar agree, and the parent's category is not counted beside its parts", async () => {
    await s.open('/', 'Dashboard')
    await s.shown('[data-test="card-expenses"] [data-test="card-value"]', '$2,474.36')
    assert.equal(await s.text('[data-test="card-savings"] [data-test="card-value"]'), '+$525.64')
    // The first part took the purchase's category: half of it, not all of it again.
    assert.deepEqual(await spending(), ['Shopping$106.20'])
    await shootBoth('split-dashboard')

    await s.open('/reports', 'Reports')
    await s.shown('[data-test="report-expenses"]', '$2,474.36')
    assert.equal(await s.text('[data-test="report-rate"]'), '17.5% savings rate')

    const events = await s.op('get_calendar_events', { startDate: thisMonth(3), endDate: thisMonth(3) })
    const megamartDay = events
      .filter((e) => e.title === 'Megamart')
      .map((e) => e.amount)
      .sort()
    assert.deepEqual(megamartDay, ['106.20', '106.20'])
    assert.equal(
      events.some((e) => e.id === megamart.id),
      false,
    )
  })
})

describe('Transfers', () => {
  it("the Add dialog's Transfer asks where the money goes and makes the pair", async () => {
    await s.open('/transactions', 'Transactions')
    await s.$('[data-test="add-open"]').click()
    await s.$('[data-test="add-type"]').selectByAttribute('value', 'transfer')
    const to = s.$('[data-test="add-to-account"]')
    await to.waitForExist({ timeout: 5000 })
    assert.equal(await s.$('[data-test="add-category"]').isExisting(), false)
    await s.$('[data-test="add-account"]').selectByAttribute('value', checking.id)
    assert.equal(await to.getValue(), savings.id)
    await s.$('[data-test="add-amount"]').setValue('500')
    await s.$('[data-test="add-description"]').setValue('Rainy day')
    await shootBoth('add-transfer')
    await s.$('[data-test="add-submit"]').click()
    await s.gone('[data-test="add-dialog"]')
    await s.idle()

    const rows = (await s.op('get_transactions', { filter: { transaction_types: ['transfer'] } })).filter(
      (t) => t.amount === '500',
    )
    assert.deepEqual(rows.map((t) => t.description).sort(), [
      'Transfer from Checking: Rainy day',
      'Transfer to Savings: Rainy day',
    ])
    assert.equal(rows[0].transfer_pair_id, rows[1].transfer_pair_id)
    const accounts = await s.op('get_accounts')
    assert.deepEqual(
      accounts.map((a) => [a.name, Number(a.balance)]),
      [
        ['Checking', 1025.64],
        ['Savings', 500],
      ],
    )
  })

  it("each half shows with its own account's sign", async () => {
    const inRow = await rowOf('Transfer from Checking: Rainy day')
    const outRow = await rowOf('Transfer to Savings: Rainy day')
    assert.equal(await inRow.$('[data-test="row-amount"]').getText(), '+$500.00')
    assert.equal(await outRow.$('[data-test="row-amount"]').getText(), '-$500.00')
    assert.match(await inRow.$('[data-test="row-amount"]').getAttribute('class'), /text-green/)
    await s.open('/', 'Dashboard')
    await s.$('[data-test="recent-row"]').waitForExist({ timeout: 10000 })
    const recent = await browser.execute(() =>
      [...document.querySelectorAll('[data-test="recent-row"]')].map((r) => [
        r.querySelector('[data-test="recent-description"]').textContent.trim(),
        r.querySelector('[data-test="recent-amount"]').textContent.trim(),
      ]),
    )
    assert.deepEqual(recent.filter(([d]) => d.startsWith('Transfer')).sort(), [
      ['Transfer from Checking: Rainy day', '+$500.00'],
      ['Transfer to Savings: Rainy day', '-$500.00'],
    ])
  })

  it('the core refuses a lone transfer row', async () => {
    const reply = await invokeInPage(browser, 'boundary_invoke', {
      command: 'create_transaction',
      args: {
        request: {
          account_id: checking.id,
          transaction_type: 'transfer',
          amount: '100',
          date: thisMonth(4),
          description: 'Half',
        },
      },
    })
    assert.equal(reply.value.status, 'err')
    assert.equal(reply.value.sentence, 'A transfer is made with both of its accounts: use Transfer Money.')
  })
})

describe('Forms', () => {
  it('Add Account says why a name of spaces is refused, keeps cents and refuses what it cannot keep', async () => {
    await s.open('/accounts', 'Accounts')
    await s.$('[data-test="add-account-open"]').click()
    await s.$('[data-test="add-name"]').setValue('   ')
    await s.$('[data-test="add-account-submit"]').click()
    await s.shown('[data-test="add-name-error"]', BLANK_NAME)
    await s.$('[data-test="add-name"]').setValue('Cash Jar')
    await s.$('[data-test="add-balance"]').setValue('12345678901234567890')
    await s.$('[data-test="add-account-submit"]').click()
    await s.shown('[data-test="add-balance-error"]', RANGE)
    await shootBoth('add-account-refused')
    await s.$('[data-test="add-balance"]').setValue('1234.99')
    await s.$('[data-test="add-account-submit"]').click()
    await s.gone('[data-test="add-account-dialog"]')
    const jar = (await s.op('get_accounts')).find((a) => a.name === 'Cash Jar')
    assert.equal(jar.starting_balance, '1234.99')
    assert.equal(await (await browser.$(`[data-id="${jar.id}"] [data-test="account-balance"]`)).getText(), '$1,234.99')
  })

  it('Categories and the account editor refuse a name of spaces with the same words', async () => {
    const jar = (await s.op('get_accounts')).find((a) => a.name === 'Cash Jar')
    await s.$(`[data-id="${jar.id}"] [data-test="account-edit"]`).click()
    const save = s.$('[data-test="edit-save"]')
    await browser.waitUntil(() => save.isEnabled(), { timeout: 5000, timeoutMsg: 'the hold was not taken' })
    await s.$('[data-test="edit-name"]').setValue('  ')
    await save.click()
    await s.shown('[data-test="edit-name-error"]', BLANK_NAME)
    await s.$('[data-test="modal-close"]').click()
    assert.equal((await s.op('get_account', { id: jar.id })).name, 'Cash Jar')

    await s.open('/categories', 'Categories')
    await s.$('[data-test="add-open"]').click()
    await s.$('[data-test="add-name"]').setValue(' ')
    await s.$('[data-test="add-submit"]').click()
    await s.shown('[data-test="add-name-error"]', BLANK_NAME)
    await s.$('[data-test="modal-close"]').click()
  })

  it('a Settings failure is not wiped by the fading of the success before it', async () => {
    await s.open('/settings', 'Settings')
    await s.$('[data-test="settings-save"]').click()
    await s.shown('[data-test="notify-message"]', 'Settings saved successfully!')
    // No notification service runs in the test session, so sending fails.
    await s.$('[data-test="notify-test"]').click()
    await s.shown('[data-test="notify-message"]', 'Failed to send notification. Check permissions.')
    await browser.pause(3500)
    assert.equal(await s.text('[data-test="notify-message"]'), 'Failed to send notification. Check permissions.')
  })

  it('an Import error goes once a later file is read', async () => {
    mkdirSync(profile.home, { recursive: true })
    const broken = path.join(profile.home, 'notes.txt')
    const good = path.join(profile.home, 'good.csv')
    writeFileSync(broken, 'hello')
    writeFileSync(good, 'Date,Description,Amount\n2026-01-02,Rent,-900.00\n')
    await s.open('/import', 'Import Transactions')
    await s.$('[data-test="import-account"]').selectByAttribute('value', checking.id)
    answerNextDialog(app, broken)
    await s.$('[data-test="import-choose"]').click()
    await s.$('[data-test="import-error"]').waitForExist({ timeout: 10000 })
    assert.match(await s.text('[data-test="import-error-text"]'), /^Failed to read file: /)
    answerNextDialog(app, good)
    await s.$('[data-test="import-choose"]').click()
    await s.$('[data-test="map-preview"]').waitForExist({ timeout: 10000 })
    assert.equal(await s.$('[data-test="import-error"]').isExisting(), false)
  })
})

describe('The password lock', () => {
  it("states its rule, gives the core's reason, and says that locking hides nothing", async () => {
    await s.open('/settings', 'Settings')
    assert.equal(
      await s.text('[data-test="lock-rule"]'),
      'At least 8 characters, with an upper-case letter, a lower-case letter and a digit.',
    )
    await s.$('[data-test="lock-password"]').setValue('abcdefgh')
    await s.$('[data-test="lock-confirm"]').setValue('abcdefgh')
    await s.$('[data-test="lock-enable"]').click()
    await s.$('[data-test="lock-error"]').waitForExist({ timeout: 5000 })
    assert.match(
      await s.text('[data-test="lock-error"]'),
      /^Failed to enable the password lock\. Please try again\. .*uppercase, lowercase, and a number\.$/,
    )
    await s.$('[data-test="lock-error"]').scrollIntoView({ block: 'center' })
    await shootBoth('lock-refused')

    await s.$('[data-test="lock-password"]').setValue('Abcdefg1')
    await s.$('[data-test="lock-confirm"]').setValue('Abcdefg1')
    await s.$('[data-test="lock-enable"]').click()
    await s.shown('[data-test="lock-badge"]', 'Unlocked')
    assert.equal(await s.$('[data-test="lock-hides-nothing"]').isExisting(), false)
    await s.$('[data-test="lock-now"]').click()
    await s.shown('[data-test="lock-badge"]', 'Locked')
    assert.equal(
      await s.text('[data-test="lock-hides-nothing"]'),
      'Locking hides nothing in this version: every screen still shows the whole budget.',
    )
    await shootBoth('lock-locked')
    await s.$('[data-test="lock-password"]').setValue('Abcdefg1')
    await s.$('[data-test="lock-unlock"]').click()
    await s.shown('[data-test="lock-badge"]', 'Unlocked')
    await s.$('[data-test="lock-password"]').setValue('Abcdefg1')
    await s.$('[data-test="lock-disable"]').click()
    await s.shown('[data-test="lock-badge"]', 'Disabled')
  })
})

describe('Goals at their target', () => {
  it('"Full" gives 0.00 and adds it, a negative amount lowers the goal, and Edit Goal offers the type', async () => {
    await s.op('create_goal', {
      request: { name: 'Done Deal', goal_type: 'savings', target_amount: '100', current_amount: '100' },
    })
    await s.open('/goals', 'Savings Goals')
    await s.$('[data-test="goal-contribute"]').click()
    await s.$('[data-test="quick-3"]').click()
    assert.equal(await s.$('[data-test="contribution-amount"]').getValue(), '0.00')
    await s.$('[data-test="contribution-submit"]').click()
    await s.gone('[data-test="contribution-dialog"]')
    await s.shown('[data-test="goal-status"]', 'completed')

    await s.open('/', 'Dashboard')
    await s.open('/goals', 'Savings Goals')
    await s.$('[data-test="goal-contribute"]').click()
    await s.$('[data-test="contribution-amount"]').setValue('-25')
    await s.$('[data-test="contribution-submit"]').click()
    await s.gone('[data-test="contribution-dialog"]')
    await s.shown('[data-test="goal-current"]', '$75.00')

    await browser.execute(() => document.querySelector('[data-test="goal-edit"]').click())
    const save = s.$('[data-test="edit-save"]')
    await browser.waitUntil(() => save.isEnabled(), { timeout: 5000, timeoutMsg: 'the hold was not taken' })
    assert.equal(await s.$('[data-test="edit-type"]').isEnabled(), true)
    await s.$('[data-test="edit-type"]').selectByAttribute('value', 'emergency')
    await s.$('[data-test="edit-name"]').setValue('Done Deal 2')
    await save.click()
    await s.gone('[data-test="edit-goal-dialog"]')
    const stored = (await s.op('get_goals')).find((g) => g.name === 'Done Deal 2')
    assert.deepEqual([stored.goal_type, stored.current_amount], ['savings', '75.00'])
  })
})
