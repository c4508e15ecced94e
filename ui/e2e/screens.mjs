// Helpers of the screens' end-to-end tests: boundary operations through the
// window's bridge, navigation, message boxes and screenshots.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { invokeInPage, screenshot } from './harness.mjs'

export const SHOTS = process.env.VK_SCREENSHOTS ?? path.resolve(import.meta.dirname, '../../build/e2e-screenshots')

// Waits until nothing matches `sel`; asked of the page, so an element that
// goes away while the driver looks for it is no error.
export async function waitGone(browser, sel, timeout = 5000) {
  await browser.waitUntil(() => browser.execute((s) => !document.querySelector(s), sel), {
    timeout,
    timeoutMsg: `${sel} is still there`,
  })
}

export function screens(browser) {
  const $ = (sel) => browser.$(sel)
  const text = async (sel) => (await $(sel)).getText()

  async function op(command, args = null) {
    const reply = await invokeInPage(browser, 'boundary_invoke', { command, args })
    assert.equal(reply.ok, true, `${command} failed: ${JSON.stringify(reply.error)}`)
    assert.equal(reply.value.status, 'ok', `${command} refused: ${reply.value.sentence}`)
    return reply.value.value
  }

  async function local(command, args = {}) {
    const reply = await invokeInPage(browser, command, args)
    assert.equal(reply.ok, true, `${command} failed: ${JSON.stringify(reply.error)}`)
    return reply.value
  }

  async function idle(sel = '[data-test="busy-overlay"]') {
    await browser.waitUntil(async () => !(await $(sel).isExisting()), { timeout: 30000, timeoutMsg: 'still busy' })
  }

  async function open(route, heading) {
    await $(`a[href="${route}"]`).click()
    await $(`h1=${heading}`).waitForExist({ timeout: 10000 })
    await idle()
  }

  // Waits until the element reads exactly `expected`.
  async function shown(sel, expected, timeout = 10000) {
    await browser.waitUntil(async () => (await $(sel).isExisting()) && (await text(sel)) === expected, {
      timeout,
      timeoutMsg: `${sel} never read ${JSON.stringify(expected)} (last: ${JSON.stringify(await text(sel).catch(() => null))})`,
    })
  }

  // The text of the message box that opens next; accept answers yes.
  async function alertText(accept = true) {
    await browser.waitUntil(
      async () => {
        try {
          await browser.getAlertText()
          return true
        } catch {
          return false
        }
      },
      { timeout: 10000, timeoutMsg: 'no message box' },
    )
    const t = await browser.getAlertText()
    if (accept) await browser.acceptAlert()
    else await browser.dismissAlert()
    return t
  }

  async function setTheme(theme) {
    await browser.execute((t) => {
      localStorage.setItem('vornkettle-theme', t)
      document.documentElement.classList.toggle('dark', t === 'dark')
    }, theme)
  }

  async function shoot(name) {
    const theme = await browser.execute(() => (document.documentElement.classList.contains('dark') ? 'dark' : 'light'))
    const visible = await browser.execute(() => document.body.innerText.trim().length)
    assert.ok(visible > 40, `${name} (${theme}) shows a blank page`)
    const png = await screenshot(browser)
    assert.ok(png.length > 20000, `${name} (${theme}) screenshot looks blank (${png.length} bytes)`)
    mkdirSync(SHOTS, { recursive: true })
    writeFileSync(path.join(SHOTS, `${name}-${theme}.png`), png)
  }

  // Both themes of what is on screen now.
  async function shootBoth(name) {
    for (const theme of ['light', 'dark']) {
      await setTheme(theme)
      await shoot(name)
    }
    await setTheme('light')
  }

  const gone = (sel, timeout) => waitGone(browser, sel, timeout)

  return { $, text, op, local, idle, open, shown, gone, alertText, setTheme, shoot, shootBoth }
}

// Accepts the agreement and starts on the light theme.
export async function enter(browser) {
  await browser.$('[data-test="agreement"], [data-test="sidebar"]').waitForExist({ timeout: 15000 })
  await invokeInPage(browser, 'set_setting', { key: 'user_agreement_accepted', value: 'true' })
  await invokeInPage(browser, 'set_setting', { key: 'user_agreement_version', value: '1.1' })
  await browser.execute(() => localStorage.setItem('vornkettle-theme', 'light'))
  await browser.refresh()
  await browser.$('[data-test="sidebar"]').waitForExist({ timeout: 15000 })
}
