import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { invokeInPage, routerAvailable, startApp, tempProfile } from './harness.mjs'

const REFUSAL =
  'vornKettle is already open in another window on this computer. Switch to that window, or close it before opening vornKettle again.'

async function scrollAgreementTo(browser, fromEnd) {
  await browser.execute((gap) => {
    const el = document.querySelector('[data-test="agreement-text"]')
    el.scrollTop = el.scrollHeight - el.clientHeight - gap
    el.dispatchEvent(new Event('scroll'))
  }, fromEnd)
}

describe('the program window', () => {
  let profile
  let app
  let routing = true

  before(async () => {
    profile = tempProfile()
    app = await startApp(profile)
    const { browser } = app
    await browser.$('[data-test="agreement"], [data-test="sidebar"]').waitForExist({ timeout: 10000 })
    routing = await routerAvailable(browser)
  })
  after(async () => {
    await app?.stop()
    profile?.remove()
  })

  it('opens the window with its title', async () => {
    assert.equal(await app.browser.getTitle(), 'vornKettle')
    const size = await app.browser.getWindowSize()
    assert.ok(size.width >= 800 && size.height >= 600)
  })

  it('enables "I Agree" only within 20 px of the end and stores the acceptance', async (t) => {
    const { browser } = app
    const accept = browser.$('[data-test="accept"]')
    await accept.waitForExist({ timeout: 10000 })
    assert.equal(await accept.getText(), 'I Agree')
    assert.equal(await accept.isEnabled(), false)
    await scrollAgreementTo(browser, 25)
    assert.equal(await accept.isEnabled(), false)
    await scrollAgreementTo(browser, 20)
    await browser.waitUntil(() => accept.isEnabled(), { timeout: 2000 })
    await browser.execute(() => {
      const el = document.querySelector('[data-test="agreement-text"]')
      el.scrollTop = 0
      el.dispatchEvent(new Event('scroll'))
    })
    assert.equal(await accept.isEnabled(), true)
    if (!routing) return t.skip('the core has no boundary_invoke yet, so settings cannot be saved')

    await accept.click()
    await browser.$('[data-test="sidebar"]').waitForExist({ timeout: 10000 })
    const entries = await browser.$$('[data-test="nav-entry"]')
    const names = []
    for (const e of entries) names.push(await e.getText())
    assert.deepEqual(names, [
      'Dashboard',
      'Calendar',
      'Transactions',
      'Accounts',
      'Budgets',
      'Categories',
      'Payees',
      'Goals',
      'Recurring',
      'Reports',
      'Import',
      'Sharing',
      'People',
      'Settings',
      'About',
    ])
    assert.equal(await browser.$('[data-test="version"]').getText(), 'vornKettle v1.1.0')

    const setting = async (key) => (await invokeInPage(browser, 'get_setting', { key })).value
    assert.equal(await setting('user_agreement_accepted'), 'true')
    assert.equal(await setting('user_agreement_version'), '1.1')
    assert.match(await setting('user_agreement_accepted_at'), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
  })

  it('reloading on /budgets lands on the Budgets route', async (t) => {
    if (!routing) return t.skip('needs the accepted agreement (boundary_invoke)')
    const { browser } = app
    await browser.$('a[href="/budgets"]').click()
    await browser.$('h1=Budgets').waitForExist({ timeout: 5000 })
    await browser.refresh()
    await browser.$('h1=Budgets').waitForExist({ timeout: 10000 })
    assert.match(await browser.getUrl(), /^vornkettle:\/\/localhost\/budgets$/)
  })

  it('refuses navigation to other addresses', async () => {
    const { browser } = app
    const before = await browser.getUrl()
    await browser.execute(() => {
      window.location.href = 'https://example.org/'
    })
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(await browser.getUrl(), before)
  })

  it('refuses framework commands the window is not granted', async () => {
    const reply = await invokeInPage(app.browser, 'plugin:fs|read_file', { path: '/etc/passwd' })
    assert.deepEqual(reply, { ok: false, error: "plugin:fs|read_file not allowed by the window's permissions" })
    const cancel = await invokeInPage(app.browser, 'plugin:http|fetch_cancel_body', { rid: 1 })
    assert.equal(cancel.ok, false)
    const outside = await invokeInPage(app.browser, 'plugin:http|fetch', { url: 'https://example.org/accounts' })
    assert.deepEqual(outside, {
      ok: false,
      error: 'url not allowed on the configured scope: https://example.org/accounts',
    })
  })

  it('puts the class "dark" on the root for the dark theme', async () => {
    const { browser } = app
    await browser.execute(() => localStorage.setItem('vornkettle-theme', 'dark'))
    await browser.refresh()
    await browser.waitUntil(() => browser.execute(() => document.documentElement.classList.contains('dark')), {
      timeout: 5000,
    })
    await browser.execute(() => localStorage.setItem('vornkettle-theme', 'light'))
    await browser.refresh()
    await browser.waitUntil(
      () =>
        browser.execute(
          () => document.readyState === 'complete' && !document.documentElement.classList.contains('dark'),
        ),
      { timeout: 5000 },
    )
  })

  it('a second instance on the same data folder shows only the refusal', async (t) => {
    if (!routing) return t.skip('needs boundary_invoke for init_app')
    await app.browser.execute(() => localStorage.setItem('vornkettle-theme', 'dark'))
    // WebKit writes local storage to disk on a timer of about a second; the
    // second instance must start after the write to see the choice.
    await new Promise((resolve) => setTimeout(resolve, 2000))
    const second = await startApp(profile)
    try {
      const { browser } = second
      const refused = browser.$('[data-test="refused"]')
      await refused.waitForExist({ timeout: 10000 })
      assert.equal(await refused.getText(), REFUSAL)
      assert.equal(await browser.$('[data-test="sidebar"]').isExisting(), false)
      assert.equal(await browser.$('[data-test="agreement"]').isExisting(), false)
      await browser.waitUntil(() => browser.execute(() => document.documentElement.classList.contains('dark')), {
        timeout: 5000,
        timeoutMsg: 'the dark theme was not applied',
      })
    } finally {
      await second.stop()
    }
  })
})

describe('declining the agreement', () => {
  it('"Decline & Exit" closes the window and keeps its geometry', async () => {
    const profile = tempProfile()
    const app = await startApp(profile)
    try {
      const { browser } = app
      const decline = browser.$('[data-test="decline"]')
      await decline.waitForExist({ timeout: 10000 })
      // The window closes while the click is answered.
      await decline.click().catch(() => {})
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
      const state = path.join(profile.home, '.config/org.vornkettle.vornkettle/window-state.json')
      assert.ok(existsSync(state))
      const geometry = JSON.parse(readFileSync(state, 'utf8'))
      assert.ok(geometry.width >= 800 && geometry.height >= 600)
    } finally {
      await app.stop()
      profile.remove()
    }
  })
})
