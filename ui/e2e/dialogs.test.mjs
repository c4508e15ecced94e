// Dialogs used from the keyboard alone, the floating button of Transactions
// at the smallest and a large window, and links that leave the program: all
// in the real window over the real core.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { openedLinks, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

let profile
let app
let browser
let s

const today = () => {
  const d = new Date()
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

// What has the focus: its data-test, and whether it sits inside the open
// dialog on top (the last one in the document).
const focus = () =>
  browser.execute(() => {
    const el = document.activeElement
    const dialogs = document.querySelectorAll('[role="dialog"]')
    const top = dialogs[dialogs.length - 1]
    return { test: el?.getAttribute('data-test') ?? el?.tagName ?? null, inDialog: !!top && top.contains(el) }
  })

// The open dialog's role, modality and name (from its labelling element).
const dialogName = () =>
  browser.execute(() => {
    const dialogs = document.querySelectorAll('[role="dialog"]')
    const d = dialogs[dialogs.length - 1]
    if (!d) return null
    const by = d.getAttribute('aria-labelledby')
    return {
      modal: d.getAttribute('aria-modal'),
      name: by ? document.getElementById(by)?.textContent.trim() : d.getAttribute('aria-label'),
    }
  })

// Presses Tab (or Shift+Tab) `times` times and returns where the focus went.
async function tabs(times, backwards = false) {
  const seen = []
  for (let i = 0; i < times; i++) {
    await browser.keys(backwards ? ['Shift', 'Tab'] : ['Tab'])
    seen.push(await focus())
  }
  return seen
}

// Puts the focus on a control of the page, as the Tab key would, and opens it
// with Enter.
async function openWithKeyboard(sel) {
  await browser.execute((q) => document.querySelector(q).focus(), sel)
  await browser.keys(['Enter'])
  await browser.$('[role="dialog"]').waitForExist({ timeout: 5000 })
  await browser.waitUntil(async () => (await focus()).inDialog, {
    timeout: 5000,
    timeoutMsg: 'the focus did not move into the dialog',
  })
}

async function escapeCloses(testId) {
  await browser.keys(['Escape'])
  await s.gone(`[data-test="${testId}"]`)
}

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  await enter(browser)
  s = screens(browser)
  const main = await s.op('create_account', {
    request: { name: 'Main Checking', account_type: 'checking', starting_balance: '2500' },
  })
  for (let i = 1; i <= 60; i++) {
    await s.op('create_transaction', {
      request: {
        account_id: main.id,
        transaction_type: 'expense',
        amount: `${i}.25`,
        date: today(),
        description: `Purchase ${String(i).padStart(2, '0')}`,
      },
    })
  }
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

describe('dialogs from the keyboard', () => {
  it('Add Account: focus moves in, Tab and Shift+Tab stay inside, Escape closes and the focus returns', async () => {
    await s.open('/accounts', 'Accounts')
    await openWithKeyboard('[data-test="add-account-open"]')
    assert.deepEqual(await dialogName(), { modal: 'true', name: 'Add Account' })
    assert.equal((await focus()).test, 'add-name')
    await s.shootBoth('dialog-add-account')
    // More presses than the dialog has controls: the focus wraps, never leaving.
    const forward = await tabs(12)
    assert.ok(
      forward.every((f) => f.inDialog),
      `Tab left the dialog: ${JSON.stringify(forward)}`,
    )
    assert.ok(
      forward.some((f) => f.test === 'modal-close'),
      'Tab never wrapped round to the close button',
    )
    const backward = await tabs(12, true)
    assert.ok(
      backward.every((f) => f.inDialog),
      `Shift+Tab left the dialog: ${JSON.stringify(backward)}`,
    )
    await escapeCloses('add-account-dialog')
    assert.deepEqual(await focus(), { test: 'add-account-open', inDialog: false })
    // Escape closed it without adding anything.
    assert.equal((await s.op('get_accounts')).length, 1)
  })

  it('the row icons have names; a delete confirmation starts on Cancel and Escape keeps the account', async () => {
    const names = await browser.execute(() =>
      ['account-reconcile', 'account-edit', 'account-delete'].map((t) =>
        document.querySelector(`[data-test="${t}"]`).getAttribute('aria-label'),
      ),
    )
    assert.deepEqual(names, ['Reconcile account', 'Edit account', 'Delete account'])

    await openWithKeyboard('[data-test="account-delete"]')
    assert.equal((await dialogName()).modal, 'true')
    assert.equal((await focus()).test, 'confirm-cancel')
    assert.deepEqual(
      (await tabs(3)).map((f) => f.test),
      ['confirm-ok', 'confirm-cancel', 'confirm-ok'],
    )
    await s.shootBoth('dialog-confirm-delete')
    await escapeCloses('confirm-dialog')
    assert.equal((await focus()).test, 'account-delete')
    assert.equal((await s.op('get_accounts')).length, 1)

    // The edit form: named by its title, closed by Escape, focus back on ✎.
    await openWithKeyboard('[data-test="account-edit"]')
    assert.deepEqual(await dialogName(), { modal: 'true', name: 'Edit Account' })
    await escapeCloses('edit-account-dialog')
    assert.equal((await focus()).test, 'account-edit')
  })

  it('Add Recurring and the split dialog behave alike', async () => {
    await s.open('/recurring', 'Recurring Transactions')
    await openWithKeyboard('[data-test="add-open"]')
    assert.deepEqual(await dialogName(), { modal: 'true', name: 'Add Recurring Transaction' })
    assert.equal((await focus()).test, 'add-description')
    assert.ok((await tabs(10)).every((f) => f.inDialog))
    await escapeCloses('add-recurring-dialog')
    assert.equal((await focus()).test, 'add-open')

    await s.open('/transactions', 'Transactions')
    await openWithKeyboard('[data-test="transaction-row"] [data-test="row-split"]')
    assert.deepEqual(await dialogName(), { modal: 'true', name: 'Split Transaction' })
    assert.ok((await tabs(14, true)).every((f) => f.inDialog))
    await escapeCloses('split-dialog')
    assert.equal((await focus()).test, 'row-split')
    // Nothing was split.
    assert.equal(
      (await s.op('get_transactions', { filter: {} })).some((t) => t.is_split),
      false,
    )
  })
})

// Whether the floating button's box overlaps any other visible control, at
// the main area's top, middle and end.
async function controlsUnderTheButton() {
  return browser.execute(async () => {
    const fab = document.querySelector('[data-test="batch-fab"]').getBoundingClientRect()
    const main = document.querySelector('main')
    const found = []
    for (const at of [0, 0.5, 1]) {
      main.scrollTop = (main.scrollHeight - main.clientHeight) * at
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
      for (const el of document.querySelectorAll('button, a[href], input, select, textarea')) {
        if (el.dataset.test === 'batch-fab') continue
        const r = el.getBoundingClientRect()
        if (r.width === 0 || r.height === 0) continue
        const overlaps = r.left < fab.right && r.right > fab.left && r.top < fab.bottom && r.bottom > fab.top
        if (overlaps) found.push(`${at}: ${el.dataset.test ?? el.textContent.trim()}`)
      }
    }
    return { found, fab: [fab.left, fab.top, fab.right, fab.bottom], size: [window.innerWidth, window.innerHeight] }
  })
}

describe('the floating button of Transactions', () => {
  for (const [width, height] of [
    [1024, 700],
    [1400, 900],
  ]) {
    it(`lies over no control at ${width}×${height}`, async () => {
      await browser.setWindowSize(width, height)
      await browser.waitUntil(async () => (await browser.execute(() => window.innerWidth)) === width, {
        timeout: 5000,
        timeoutMsg: `the window did not become ${width} wide`,
      })
      await s.open('/transactions', 'Transactions')
      await s.$('[data-test="page-next"]').waitForExist({ timeout: 5000 })
      const seen = await controlsUnderTheButton()
      assert.deepEqual(seen.size, [width, height])
      assert.deepEqual(seen.found, [], `controls under the button at ${JSON.stringify(seen.fab)}`)
      // The end of the list, with the pager and its "Next", in both themes.
      await s.shootBoth(`transactions-end-${width}x${height}`)
    })
  }
})

describe('links that leave the program', () => {
  it('the source code and the bank-data site open in the browser', async () => {
    await s.open('/about', 'About')
    const source = await s.$('[data-test="source-code"]').getAttribute('href')
    await s.$('[data-test="source-code"]').click()
    await browser.waitUntil(() => openedLinks(app).length === 1, {
      timeout: 5000,
      timeoutMsg: 'the source code link opened nothing',
    })
    await s.shootBoth('about-source-link')
    await s.open('/settings', 'Settings')
    const site = await s.$('[data-test="bank-learn-more"]').getAttribute('href')
    await s.$('[data-test="bank-learn-more"]').click()
    await browser.waitUntil(() => openedLinks(app).length === 2, {
      timeout: 5000,
      timeoutMsg: 'the bank-data link opened nothing',
    })
    assert.deepEqual(openedLinks(app), [source, site])
    assert.match(source, /^https:\/\//)
    assert.match(site, /^https:\/\//)
    // The window stays on the interface.
    assert.match(await browser.getUrl(), /^vornkettle:\/\/localhost\//)
  })

  it('refuses every link that is not https, in a new window or in place', async () => {
    const before = openedLinks(app).length
    const offered = ['http://example.invalid/', 'file:///etc/passwd', 'javascript:void(0)', 'data:text/html,hi']
    for (const [i, href] of offered.entries()) {
      for (const blank of [true, false]) {
        const id = `offered-${i}-${blank}`
        await browser.execute(
          (h, b, t) => {
            const a = document.createElement('a')
            a.href = h
            if (b) a.target = '_blank'
            a.textContent = t
            a.dataset.test = t
            a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:99;background:#fff;padding:8px'
            document.body.append(a)
          },
          href,
          blank,
          id,
        )
        await s.$(`[data-test="${id}"]`).click()
        await browser.execute((t) => document.querySelector(`[data-test="${t}"]`)?.remove(), id)
      }
    }
    // An https link clicked last: once it is recorded, the ones before it
    // have been decided, and none of them opened.
    await browser.execute(() => {
      const a = document.createElement('a')
      a.href = 'https://example.invalid/after'
      a.target = '_blank'
      a.textContent = 'after'
      a.dataset.test = 'offered-after'
      a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:99;background:#fff;padding:8px'
      document.body.append(a)
    })
    await s.$('[data-test="offered-after"]').click()
    await browser.waitUntil(() => openedLinks(app).length > before, {
      timeout: 5000,
      timeoutMsg: 'the https link opened nothing',
    })
    assert.deepEqual(openedLinks(app).slice(before), ['https://example.invalid/after'])
    assert.match(await browser.getUrl(), /^vornkettle:\/\/localhost\//)
    await s.$('h1=Settings').waitForExist({ timeout: 5000 })
  })
})
