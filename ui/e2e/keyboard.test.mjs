// The shell used with the keyboard alone, and the page shown when the budget
// cannot be opened.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'
import { invokeInPage, startApp, tempProfile } from './harness.mjs'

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
