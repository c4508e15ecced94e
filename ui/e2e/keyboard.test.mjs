// The shell used with the keyboard alone, and the page shown when the budget
// cannot be opened.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { answerNextDialog, invokeInPage, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

const activeTest = (browser) => browser.execute(() => document.activeElement?.getAttribute('data-test') ?? null)

describe('keyboard only', () => {
  it('accepts the agreement and reaches the sidebar without a mouse', async () => {
    const profile = tempProfile()
    const app = await startApp(profile)
    try {
      const { browser } = app
      const dialog = browser.$('[role="dialog"]')
      await dialog.waitForExist({ timeout: 10000 })
      assert.equal(await dialog.getAttribute('aria-modal'), 'true')
      const labelledBy = await dialog.getAttribute('aria-labelledby')
      assert.equal(await browser.$(`#${labelledBy}`).getText(), 'User Agreement')
      // Focus starts on the text, which scrolls from the keyboard.
      await browser.waitUntil(async () => (await activeTest(browser)) === 'agreement-text', { timeout: 15000 })
      const accept = browser.$('[data-test="accept"]')
      assert.equal(await accept.isEnabled(), false)
      await browser.keys(['PageDown'])
      await browser.waitUntil(
        () => browser.execute(() => document.querySelector('[data-test="agreement-text"]').scrollTop > 0),
        { timeout: 15000, timeoutMsg: 'PageDown did not scroll the agreement' },
      )
      await browser.keys(['End'])
      await browser.waitUntil(() => accept.isEnabled(), { timeout: 15000, timeoutMsg: 'End did not reach the end' })

      // Tab runs text → Decline → I Agree and wraps, staying in the dialog.
      const order = []
      for (let i = 0; i < 4; i++) {
        await browser.keys(['Tab'])
        order.push(await activeTest(browser))
      }
      assert.deepEqual(order, ['decline', 'accept', 'agreement-text', 'decline'])
      await browser.keys(['Shift', 'Tab'])
      assert.equal(await activeTest(browser), 'agreement-text')
      await browser.keys(['Shift', 'Tab'])
      assert.equal(await activeTest(browser), 'accept')

      await browser.keys(['Enter'])
      await browser.$('[data-test="sidebar"]').waitForExist({ timeout: 10000 })
      const accepted = await invokeInPage(browser, 'get_setting', { key: 'user_agreement_accepted' })
      assert.equal(accepted.value, 'true')
      // The focus goes to the screen now shown, and Tab reaches its controls.
      await browser.waitUntil(() => browser.execute(() => document.activeElement?.tagName === 'MAIN'), {
        timeout: 5000,
        timeoutMsg: 'the focus did not go to the screen after the agreement',
      })
      await browser.$('h1=Dashboard').waitForExist({ timeout: 10000 })
      await browser.keys(['Tab'])
      assert.equal(await browser.execute(() => document.querySelector('main').contains(document.activeElement)), true)

      // The sidebar's toggle and, once collapsed, its links have names.
      const toggle = browser.$('[data-test="toggle-sidebar"]')
      assert.equal(await toggle.getAttribute('aria-label'), 'Collapse sidebar')
      await toggle.click()
      assert.equal(await toggle.getAttribute('aria-label'), 'Expand sidebar')
      assert.equal(await toggle.getAttribute('title'), 'Expand sidebar')
      const names = await browser.execute(() =>
        [...document.querySelectorAll('[data-test="nav-entry"]')].map((a) => [
          a.getAttribute('aria-label'),
          a.getAttribute('title'),
        ]),
      )
      assert.equal(names.length, 15)
      assert.deepEqual(names[0], ['Dashboard', 'Dashboard'])
      assert.deepEqual(names[14], ['About', 'About'])
      // The highlighted entry (Dashboard, after the toggle) shows a ring when
      // the keyboard brings focus to it.
      await browser.keys(['Tab'])
      const ring = await browser.execute(() => {
        const current = document.activeElement
        return [current.getAttribute('aria-current'), getComputedStyle(current).boxShadow]
      })
      assert.equal(ring[0], 'page')
      assert.notEqual(ring[1], 'none')
    } finally {
      await app.stop()
      profile.remove()
    }
  })
})

describe('a budget that cannot be opened', () => {
  it('shows the reason and the data folder instead of the agreement, and closes', async () => {
    const profile = tempProfile()
    mkdirSync(profile.root, { recursive: true })
    const notAFolder = path.join(profile.root, 'data-is-a-file')
    writeFileSync(notAFolder, 'not a folder\n')
    const app = await startApp(profile, { VORNKETTLE_DATA_DIR: notAFolder })
    try {
      const { browser } = app
      const page = browser.$('[data-test="start-failure"]')
      await page.waitForExist({ timeout: 10000 })
      assert.equal(await browser.$('[data-test="agreement"]').isExisting(), false)
      assert.equal(await browser.$('[data-test="sidebar"]').isExisting(), false)
      assert.equal(await browser.$('[data-test="start-failure-folder"]').getText(), notAFolder)
      const init = await invokeInPage(browser, 'init_app')
      assert.equal(init.ok, false)
      assert.equal(await browser.$('[data-test="start-failure-message"]').getText(), init.error.message)
      assert.match(init.error.message, /error/i)
      // The way out is closing the window.
      await browser
        .$('[data-test="start-failure-close"]')
        .click()
        .catch(() => {})
      await browser.waitUntil(
        async () => {
          try {
            await browser.getTitle()
            return false
          } catch {
            return true
          }
        },
        { timeout: 5000, timeoutMsg: 'the window stayed open' },
      )
    } finally {
      await app.stop()
      profile.remove()
    }
  })
})

describe('the calendar and the import by keyboard', () => {
  const pad = (n) => String(n).padStart(2, '0')
  const now = new Date()
  const day = (d) => `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(d)}`
  let profile
  let app
  let browser
  let s
  let checking

  // What has the focus: a day, an item of a day (with its text), or a control.
  const focused = () =>
    browser.execute(() => {
      const el = document.activeElement
      if (!el || el === document.body) return 'body'
      if (el.matches('td.fc-daygrid-day')) return `day ${el.dataset.date}`
      const cell = el.closest('td.fc-daygrid-day')
      if (cell) return `item ${cell.dataset.date} ${el.textContent.trim()}`
      if (el.matches('tr.fc-list-event')) return `row ${el.querySelector('.vk-cal-title')?.textContent}`
      return el.getAttribute('data-test') ?? el.tagName.toLowerCase()
    })
  const focusOn = (sel) => browser.execute((q) => document.querySelector(q).focus(), sel)
  async function focusBecomes(expected) {
    await browser.waitUntil(async () => (await focused()) === expected, {
      timeout: 5000,
      timeoutMsg: `the focus never reached ${expected} (last: ${await focused()})`,
    })
  }
  // The stops Tab passes from `start` to the end of the grid, days and items only.
  async function gridStops(start) {
    await focusOn(start)
    const stops = []
    for (let i = 0; i < 40; i++) {
      await browser.keys(['Tab'])
      const at = await focused()
      if (at.startsWith('day ') || at.startsWith('item ') || at.startsWith('row ')) stops.push(at)
      else if (stops.length > 0) break
    }
    return stops
  }

  before(async () => {
    profile = tempProfile()
    app = await startApp(profile)
    browser = app.browser
    s = screens(browser)
    await enter(browser)
    checking = await s.op('create_account', {
      request: { name: 'Checking', account_type: 'checking', balance: '500.00' },
    })
    const savings = await s.op('create_account', {
      request: { name: 'Savings', account_type: 'savings', balance: '0' },
    })
    const add = (type, amount, d, description) =>
      s.op('create_transaction', {
        request: { account_id: checking.id, transaction_type: type, amount, date: day(d), description },
      })
    await add('expense', '10.40', 4, 'Corner shop')
    await add('expense', '5.30', 4, 'Corner shop')
    await add('income', '250.00', 8, 'Refund')
    // A day of transfers alone shows no item while collapsed.
    await s.op('create_transfer', {
      request: { from_account_id: checking.id, to_account_id: savings.id, amount: '20.00', date: day(6) },
    })
    await s.open('/calendar', 'Calendar')
    await s.gone('[data-test="calendar-loading"]', 10000)
    await browser.$(`[data-date="${day(4)}"] .vk-cal-summary`).waitForExist({ timeout: 10000 })
  })
  after(async () => {
    await app?.stop()
    profile?.remove()
  })

  it('reaches every day with entries, and only those, and opens one with Enter', async () => {
    assert.deepEqual(await gridStops('[data-test="calendar-today"]'), [
      `day ${day(4)}`,
      `item ${day(4)} ▶ 2 bills: $16`,
      `day ${day(6)}`,
      `day ${day(8)}`,
      `item ${day(8)} ▶ 1 deposit: $250`,
    ])
    // Back the same way.
    for (let i = 0; i < 4 && (await focused()) !== `day ${day(6)}`; i++) await browser.keys(['Shift', 'Tab'])
    assert.equal(await focused(), `day ${day(6)}`)
    await s.shootBoth('calendar-keyboard-day')
    await browser.keys(['Enter'])
    await s.$('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    assert.equal(await s.text('[data-test="day-date"]'), day(6))
    assert.equal((await browser.$$('[data-test="day-item"]')).length, 2)
    await s.shootBoth('calendar-keyboard-panel')
    await browser.keys(['Escape'])
    await s.gone('[data-test="day-panel"]')
    await focusBecomes(`day ${day(6)}`)
    // Space opens it as well.
    await browser.keys([' '])
    await s.$('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    await browser.keys(['Escape'])
    await s.gone('[data-test="day-panel"]')
  })

  it('expanding and collapsing a day keeps the focus on that day', async () => {
    await focusOn(`[data-date="${day(4)}"] .vk-cal-summary`)
    await browser.keys(['Enter'])
    await focusBecomes(`item ${day(4)} ▼ 2 bills: $16`)
    await s.shootBoth('calendar-keyboard-expanded')
    await browser.keys(['Tab'])
    const item = await focused()
    assert.match(item, new RegExp(`^item ${day(4)} -\\$(10|5) Corner shop$`))
    await browser.keys(['Enter'])
    await s.$('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    assert.equal(await s.text('[data-test="day-date"]'), day(4))
    await browser.keys(['Escape'])
    await s.gone('[data-test="day-panel"]')
    await focusBecomes(item)
    await browser.keys(['Shift', 'Tab'])
    await browser.keys(['Enter'])
    await focusBecomes(`item ${day(4)} ▶ 2 bills: $16`)

    // The buttons over the grid keep the focus, or hand it to their neighbour.
    await browser.keys(['Enter'])
    await focusBecomes(`item ${day(4)} ▼ 2 bills: $16`)
    await focusOn('[data-test="collapse-all"]')
    await browser.keys(['Enter'])
    await focusBecomes('show-all')
    await browser.keys(['Enter'])
    await focusBecomes('show-summaries')
    await browser.keys(['Enter'])
    await focusBecomes('show-all')
  })

  it("the month list's items are stops too, and a summary row keeps the focus on its day", async () => {
    await s.$('.fc-listMonth-button').click()
    await browser.$('tr.fc-list-event').waitForExist({ timeout: 5000 })
    await focusOn('tr.fc-list-event.vk-cal-summary')
    assert.equal(await focused(), 'row ▶ 2 bills: $16')
    await browser.keys(['Enter'])
    await focusBecomes('row ▼ 2 bills: $16')
    await browser.keys(['Tab'])
    await browser.keys(['Enter'])
    await s.$('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    assert.equal(await s.text('[data-test="day-date"]'), day(4))
    await browser.keys(['Escape'])
    await s.gone('[data-test="day-panel"]')
    await s.$('.fc-dayGridMonth-button').click()
  })

  it('in Upcoming Bills the days with bills are the stops, and Enter opens one', async () => {
    const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`
    await s.op('create_recurring', {
      request: {
        account_id: checking.id,
        transaction_type: 'expense',
        amount: '12.00',
        description: 'Gym',
        frequency: 'monthly',
        start_date: today,
      },
    })
    await s.open('/accounts', 'Accounts')
    await s.open('/calendar', 'Calendar')
    await s.gone('[data-test="calendar-loading"]', 10000)
    await focusOn('[data-test="mode-bills"]')
    await browser.keys(['Enter'])
    await browser.$(`[data-date="${today}"] .fc-event`).waitForExist({ timeout: 10000 })
    assert.deepEqual(await gridStops('[data-test="calendar-today"]'), [`day ${today}`, `item ${today} -$12 Gym`])
    for (let i = 0; i < 3 && (await focused()) !== `day ${today}`; i++) await browser.keys(['Shift', 'Tab'])
    await browser.keys(['Enter'])
    await s.$('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    assert.equal(await s.text('[data-test="day-title"]'), 'Gym')
    await browser.keys(['Escape'])
    await s.gone('[data-test="day-panel"]')
    await s.$('[data-test="mode-transactions"]').click()
  })

  it('after each step of an import the focus is on the step shown, and then on its buttons', async () => {
    const files = path.join(profile.home, 'statements')
    mkdirSync(files, { recursive: true })
    const csv = path.join(files, 'bank.csv')
    writeFileSync(csv, 'Date,Description,Amount\n12/01/2026,Bakery,-4.20\n12/02/2026,Pay,100.00\n')
    await s.open('/import', 'Import Transactions')
    await s.$('[data-test="import-account"]').selectByAttribute('value', checking.id)
    // A file refused keeps the focus where it was, to choose another.
    const notes = path.join(files, 'notes.txt')
    writeFileSync(notes, 'hello')
    answerNextDialog(app, notes)
    await focusOn('[data-test="import-choose"]')
    await browser.keys(['Enter'])
    await s.$('[data-test="import-error-text"]').waitForExist({ timeout: 10000 })
    await focusBecomes('import-choose')
    answerNextDialog(app, csv)
    await browser.keys(['Enter'])
    await s.$('h2=Map Columns').waitForExist({ timeout: 10000 })
    await focusBecomes('import-step')
    await focusOn('[data-test="map-preview"]')
    await browser.keys(['Enter'])
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await focusBecomes('import-step')
    await focusOn('[data-test="import-run"]')
    await browser.keys(['Enter'])
    await s.shown('[data-test="result-imported"]', '2', 20000)
    await focusBecomes('import-step')
    await browser.keys(['Tab'])
    assert.equal(await focused(), 'result-view')
    await s.shootBoth('import-result-keyboard')
    await browser.keys(['Tab'])
    assert.equal(await focused(), 'result-again')
    await browser.keys(['Enter'])
    await s.$('h2=Select File').waitForExist({ timeout: 5000 })
    await focusBecomes('import-step')
  })
})
