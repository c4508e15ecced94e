// What a person reaches and hears on every screen, driven through the real
// window over a budget seeded through the real core: a name of 300 letters
// without a space stays inside its own box and leaves every control on the
// screen; every control has a name; results and errors sit in live regions;
// an export says where it was saved.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { answerNextDialog, cancelNextDialog, dialogLog, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

// 300 letters and no space, well inside the 500 a name may hold.
const LONG = 'Supercalifragilistic'.repeat(15)
const ROUTES = [
  '/',
  '/calendar',
  '/transactions',
  '/accounts',
  '/budgets',
  '/categories',
  '/payees',
  '/goals',
  '/recurring',
  '/reports',
  '/import',
  '/sharing',
  '/people',
  '/settings',
  '/about',
]

const pad = (n) => String(n).padStart(2, '0')
const now = new Date()
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`

let profile
let app
let browser
let s
let checking
let savings

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  s = screens(browser)
  await enter(browser)
  checking = await s.op('create_account', {
    request: { name: LONG, account_type: 'checking', starting_balance: '1000', institution: LONG },
  })
  savings = await s.op('create_account', {
    request: { name: 'Savings', account_type: 'savings', starting_balance: '0' },
  })
  const category = await s.op('create_category', {
    request: { name: LONG, category_type: 'expense', color: '#f97316' },
  })
  await s.op('create_budget', {
    request: {
      name: LONG,
      category_id: category.id,
      amount: '300',
      period: 'monthly',
      start_date: `${today.slice(0, 8)}01`,
    },
  })
  await s.op('create_goal', {
    request: { name: LONG, goal_type: 'savings', target_amount: '1000', current_amount: '10', notes: LONG },
  })
  await s.op('create_recurring', {
    request: {
      account_id: checking.id,
      transaction_type: 'expense',
      amount: '12.00',
      description: LONG,
      payee: LONG,
      frequency: 'monthly',
      start_date: today,
    },
  })
  await s.op('create_transaction', {
    request: {
      account_id: checking.id,
      transaction_type: 'expense',
      amount: '45.00',
      date: today,
      description: LONG,
      payee: LONG,
      category_id: category.id,
    },
  })
  await s.op('create_transaction', {
    request: {
      account_id: checking.id,
      transaction_type: 'income',
      amount: '1450.00',
      date: today,
      description: 'Pay',
    },
  })
  // Enough categories of spending for the chart's legend to need many rows.
  for (let i = 1; i <= 12; i++) {
    const c = await s.op('create_category', {
      request: { name: `Spending kind ${i}`, category_type: 'expense', color: '#6366f1' },
    })
    await s.op('create_transaction', {
      request: {
        account_id: savings.id,
        transaction_type: 'expense',
        amount: '1.00',
        date: today,
        description: `Small ${i}`,
        category_id: c.id,
      },
    })
  }
  await s.op('create_transfer', {
    request: {
      from_account_id: checking.id,
      to_account_id: savings.id,
      amount: '50',
      date: today,
      description: 'Move',
    },
  })
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

// Opens a screen from the navigation and waits until it has settled.
async function visit(route) {
  await s.$(`a[href="${route}"]`).click()
  await browser.waitUntil(
    () => browser.execute((r) => location.pathname === r && !!document.querySelector('main h1'), route),
    {
      timeout: 10000,
      timeoutMsg: `${route} did not open`,
    },
  )
  await s.idle()
  await s.gone('[data-test="calendar-loading"]', 10000)
  // Charts and lists are drawn over a few frames after the load.
  await browser.executeAsync((done) => setTimeout(() => requestAnimationFrame(() => done()), 400))
}

// What on the page is out of place: the page or its main area scrolling
// sideways, a control beyond the window's edges, or the long word running
// out of the box it stands in.
function misplaced(word) {
  const out = []
  const main = document.querySelector('main')
  for (const el of [document.scrollingElement, main]) {
    if (el && el.scrollWidth > el.clientWidth + 1)
      out.push(`${el.tagName} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`)
  }
  const visible = (el) => {
    const r = el.getBoundingClientRect()
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'
  }
  for (const el of document.querySelectorAll('button, a[href], input, select, textarea')) {
    if (!visible(el) || el.closest('.sr-only')) continue
    const r = el.getBoundingClientRect()
    if (r.left < -1 || r.right > window.innerWidth + 1)
      out.push(
        `control "${(el.getAttribute('aria-label') ?? el.textContent).trim().slice(0, 40)}" at ${r.left}-${r.right}`,
      )
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    // An amount squeezed by the long word beside it breaks over lines.
    if (/^[-+−]?\$[\d,]+\.\d\d$/.test(n.textContent.trim()) && visible(n.parentElement)) {
      const range = document.createRange()
      range.selectNodeContents(n)
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
      if (lines.size > 1) out.push(`the amount ${n.textContent.trim()} breaks over ${lines.size} lines`)
    }
    if (!n.textContent.includes(word.slice(0, 60))) continue
    const el = n.parentElement
    if (!visible(el) || el.closest('.sr-only, option')) continue
    const box = el.parentElement.closest('.vk-card, .vk-card-flat, li, tr, [role="dialog"], section') ?? main
    // What of the text shows: a box that clips (an ellipsis) cuts it.
    let { left, right } = el.getBoundingClientRect()
    for (let up = el; up && up !== box; up = up.parentElement) {
      if (getComputedStyle(up).overflowX === 'visible') continue
      const c = up.getBoundingClientRect()
      left = Math.max(left, c.left)
      right = Math.min(right, c.right)
    }
    const r = { left, right }
    const b = box.getBoundingClientRect()
    const spills = el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX === 'visible'
    if (r.left < b.left - 1 || r.right > b.right + 1 || spills)
      out.push(
        `"${el.tagName.toLowerCase()}.${el.className}" runs out of its box (${r.left}-${r.right} in ${b.left}-${b.right})`,
      )
  }
  return out
}

// Controls without a name a person would hear: the name comes from
// aria-label, aria-labelledby, a label of the control, a title, or the
// control's own text; a colour swatch named by its code counts as unnamed.
function unnamed() {
  const text = (el) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim()
  const nameOf = (el) => {
    const label = el.getAttribute('aria-label')?.trim()
    if (label) return label
    const by = el.getAttribute('aria-labelledby')
    if (by) {
      const t = by
        .split(/\s+/)
        .map((id) => text(document.getElementById(id)))
        .join(' ')
        .trim()
      if (t) return t
    }
    if (el.id) {
      const t = [...document.querySelectorAll(`label[for="${CSS.escape(el.id)}"]`)].map(text).join(' ').trim()
      if (t) return t
    }
    const wrap = el.closest('label')
    if (wrap && text(wrap)) return text(wrap)
    const title = el.getAttribute('title')?.trim()
    if (title) return title
    if (el.matches('button, a, [role="button"]')) return text(el)
    return ''
  }
  const out = []
  for (const el of document.querySelectorAll(
    'button, a[href], input:not([type="hidden"]), select, textarea, canvas, [role="button"], [role="img"]',
  )) {
    if (el.closest('[aria-hidden="true"]')) continue
    // The inside of a button is presentational: the button's name is heard.
    if (el.matches('[role="img"]') && el.parentElement?.closest('button, a[href]')) continue
    const name = nameOf(el)
    if (!name || /^#[0-9a-f]{3,8}$/i.test(name))
      out.push(
        `${el.tagName.toLowerCase()}${el.dataset.test ? `[${el.dataset.test}]` : ''} ${el.outerHTML.slice(0, 120)}`,
      )
  }
  return out
}

// The live region around an element: its own role or an ancestor's.
const liveRole = (sel) =>
  browser.execute((q) => {
    const el = document.querySelector(q)
    const region = el?.closest('[role="status"], [role="alert"], [aria-live]')
    return region ? (region.getAttribute('role') ?? `aria-live=${region.getAttribute('aria-live')}`) : null
  }, sel)

describe('long words', () => {
  it('a 300-letter name stays inside its own box on every screen, and every control stays on it', async () => {
    const found = {}
    // The dashboard comes last: it was open before the budget was seeded.
    for (const route of [...ROUTES.slice(1, 10), '/']) {
      await visit(route)
      const wrong = await browser.execute(misplaced, LONG)
      if (wrong.length) found[route] = wrong
      await s.shootBoth(`reach-long-name${route === '/' ? '-dashboard' : route.replace('/', '-')}`)
    }
    assert.deepEqual(found, {})
    // The collapsed sidebar leaves the most room, the expanded one the least.
    await visit('/accounts')
    const card = await s.$('[data-test="account-card"]')
    for (const button of ['account-reconcile', 'account-edit', 'account-delete'])
      assert.equal(await card.$(`[data-test="${button}"]`).isClickable(), true, `${button} cannot be reached`)
    await s.shootBoth('reach-accounts-long-name')
    await visit('/transactions')
    await s.$('[data-test="row-delete"]').waitForClickable({ timeout: 5000 })
    await s.shootBoth('reach-transactions-long-name')
    await visit('/goals')
    await s.shootBoth('reach-goals-long-name')
  })
})

describe('names', () => {
  it('no screen has a control without a name', async () => {
    const found = {}
    for (const route of ROUTES) {
      await visit(route)
      const list = await browser.execute(unnamed)
      if (list.length) found[route] = list
    }
    assert.deepEqual(found, {})
  })

  it('the charts, the filters and the swatches are named as a person would say them', async () => {
    await visit('/reports')
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('canvas').length >= 3), {
      timeout: 10000,
    })
    const charts = await browser.execute(() =>
      [...document.querySelectorAll('canvas')].map((c) => c.getAttribute('aria-label')),
    )
    assert.ok(charts.includes('Spending by Category chart'), JSON.stringify(charts))
    assert.ok(charts.includes('Income vs Expenses chart'), JSON.stringify(charts))
    await browser.execute(() =>
      document.querySelector('canvas[aria-label="Spending by Category chart"]').scrollIntoView({ block: 'end' }),
    )
    await s.shootBoth('reach-reports-charts')

    await visit('/transactions')
    const filters = await browser.execute(() =>
      ['search', 'filter-account', 'filter-category', 'filter-type', 'page-size'].map((t) =>
        document.querySelector(`[data-test="${t}"]`)?.getAttribute('aria-label'),
      ),
    )
    assert.deepEqual(filters, [
      'Search transactions',
      'Filter by account',
      'Filter by category',
      'Filter by type',
      'Transactions per page',
    ])
    // The whole placeholder fits its field.
    const cut = await browser.execute(() => {
      const input = document.querySelector('[data-test="search"]')
      const style = getComputedStyle(input)
      const ctx = document.createElement('canvas').getContext('2d')
      ctx.font = `${style.fontSize} ${style.fontFamily}`
      const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
      return { need: ctx.measureText(input.placeholder).width, room }
    })
    assert.ok(cut.need <= cut.room, `the placeholder needs ${cut.need}px of ${cut.room}px`)

    await visit('/categories')
    await s.$('button=Add Category').click()
    await s.$('[data-test="swatch"]').waitForExist({ timeout: 5000 })
    const swatches = await browser.execute(() =>
      [...document.querySelectorAll('[data-test="swatch"]')].map((b) => [
        b.getAttribute('aria-label'),
        b.getAttribute('aria-pressed'),
      ]),
    )
    assert.equal(swatches.length, 16)
    assert.deepEqual(swatches.slice(0, 2), [
      ['Red', 'false'],
      ['Orange', 'false'],
    ])
    assert.deepEqual(swatches[8], ['Blue', 'true'])
    await s.shootBoth('reach-category-swatches')
    await s.$('[role="dialog"]').$('button=Cancel').click()
    await s.gone('[role="dialog"]')
  })
})

describe('what is heard', () => {
  it('the filters announce the count, and an emptied listing says so', async () => {
    await visit('/transactions')
    assert.equal(await liveRole('[data-test="total-count"]'), 'status')
    await s.$('[data-test="search"]').setValue('Pay')
    await s.shown('[data-test="total-count"]', '1')
    await s.$('[data-test="search"]').setValue('nothing like this')
    await s.shown('[data-test="total-count"]', '0')
    assert.equal(await liveRole('[data-test="empty-list"]'), 'status')
    await s.$('[data-test="search"]').clearValue()
  })

  it('the lock and the backup say what happened in live regions, a wrong password as an alert', async () => {
    await visit('/settings')
    await s.$('[data-test="lock-password"]').setValue('Password1')
    await s.$('[data-test="lock-confirm"]').setValue('Password1')
    await s.$('[data-test="lock-enable"]').click()
    await s.shown('[data-test="lock-success"]', 'Password lock enabled successfully!')
    assert.equal(await liveRole('[data-test="lock-success"]'), 'status')
    await s.$('[data-test="lock-now"]').click()
    await s.shown('[data-test="lock-badge"]', 'Locked')
    await s.$('[data-test="lock-password"]').setValue('Wrong1234')
    await s.$('[data-test="lock-unlock"]').click()
    await s.shown('[data-test="lock-error"]', 'Invalid password. Please try again.')
    assert.equal(await liveRole('[data-test="lock-error"]'), 'alert')
    await s.shootBoth('reach-lock-refused')
    await s.$('[data-test="lock-password"]').setValue('Password1')
    await s.$('[data-test="lock-unlock"]').click()
    await s.shown('[data-test="lock-badge"]', 'Unlocked')

    const target = path.join(profile.home, 'reach-backup.json')
    answerNextDialog(app, target)
    await s.$('[data-test="backup-export"]').click()
    await browser.waitUntil(() => s.$('[data-test="backup-success"]').isExisting(), { timeout: 10000 })
    assert.equal(await liveRole('[data-test="backup-success"]'), 'status')
    assert.ok(existsSync(target))
    const reminder = await browser.execute(() => {
      const select = document.querySelector('[data-test="backup-reminder-days"]')
      return select ? document.querySelector(`label[for="${select.id}"]`)?.textContent.trim() : 'no select'
    })
    assert.equal(reminder, 'Remind me if no backup in')

    // Refused before anything is sent: the access URL names no user.
    await s.$('[data-test="bank-url"]').setValue('https://127.0.0.1:9/simplefin')
    await s.$('[data-test="bank-connect"]').click()
    await s.shown('[data-test="bank-error"]', 'Invalid SimpleFIN access URL. Please check the URL and try again.')
    assert.equal(await liveRole('[data-test="bank-error"]'), 'alert')
  })
})

describe('import', () => {
  it('a refused file is an alert, and the result is read out when it comes', async () => {
    const files = path.join(profile.home, 'statements')
    mkdirSync(files, { recursive: true })
    writeFileSync(path.join(files, 'notes.txt'), 'hello')
    writeFileSync(
      path.join(files, 'card.ofx'),
      [
        'OFXHEADER:100',
        '',
        '<OFX><BANKMSGSRSV1><STMTTRS><BANKTRANLIST>',
        '<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260210<TRNAMT>-33.10<FITID>1<NAME>Fuel Station</STMTTRN>',
        '</BANKTRANLIST></STMTTRS></BANKMSGSRSV1></OFX>',
      ].join('\n'),
    )
    await visit('/import')
    assert.equal(await browser.execute(() => document.querySelector('[data-test="import-announce"]').textContent), '')
    await s.$('[data-test="import-account"]').selectByAttribute('value', checking.id)
    answerNextDialog(app, path.join(files, 'notes.txt'))
    await s.$('[data-test="import-choose"]').click()
    await browser.waitUntil(() => s.$('[data-test="import-error-text"]').isExisting(), { timeout: 10000 })
    assert.equal(await liveRole('[data-test="import-error-text"]'), 'alert')

    answerNextDialog(app, path.join(files, 'card.ofx'))
    await s.$('[data-test="import-choose"]').click()
    await s.$('[data-test="import-run"]').waitForClickable({ timeout: 10000 })
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Complete!', 20000)
    const said = `Import Complete! ${await s.text('[data-test="result-text"]')}`
    // Read from the page: the region is for screen readers only, so the
    // driver counts its text as not shown.
    const announced = () => browser.execute(() => document.querySelector('[data-test="import-announce"]').textContent)
    await browser.waitUntil(async () => (await announced()) === said, { timeout: 5000, timeoutMsg: 'not announced' })
    assert.equal(await liveRole('[data-test="import-announce"]'), 'status')
  })
})

describe('exports', () => {
  it('a saved report says where it went; a cancelled one says nothing; a failed one says why', async () => {
    await visit('/reports')
    const line = '[data-test="saved-line"]'
    assert.equal(await liveRole(line), 'status')

    const csv = path.join(profile.home, 'report.csv')
    answerNextDialog(app, csv)
    await s.$('[data-test="export-csv"]').click()
    await s.shown(line, `Saved to ${csv}`)
    assert.match(readFileSync(csv, 'utf8'), /Supercalifragilistic/)
    await browser.execute((q) => document.querySelector(q).scrollIntoView({ block: 'center' }), line)
    await s.shootBoth('reach-report-saved')

    const pdf = path.join(profile.home, 'report.pdf')
    answerNextDialog(app, pdf)
    await s.$('[data-test="export-pdf"]').click()
    await s.shown(line, `Saved to ${pdf}`, 20000)
    assert.equal(readFileSync(pdf).subarray(0, 5).toString(), '%PDF-')

    const asked = dialogLog(app).length
    cancelNextDialog(app)
    await s.$('[data-test="export-csv"]').click()
    await browser.waitUntil(() => dialogLog(app).length > asked, { timeout: 10000 })
    await browser.pause(300)
    assert.equal(await s.text(line), '')

    const nowhere = path.join(profile.home, 'no-such-folder', 'report.csv')
    answerNextDialog(app, nowhere)
    await s.$('[data-test="export-csv"]').click()
    await browser.waitUntil(async () => (await s.text(line)).includes('was not saved'), { timeout: 10000 })
    assert.match(await s.text(line), /^vornkettle-report-.*\.csv was not saved: could not write /)
    assert.equal(existsSync(nowhere), false)
    await browser.execute((q) => document.querySelector(q).scrollIntoView({ block: 'center' }), line)
    await s.shootBoth('reach-report-not-saved')
  })

  it('the transactions export says where it went too', async () => {
    await visit('/transactions')
    const target = path.join(profile.home, 'transactions.csv')
    answerNextDialog(app, target)
    await s.$('[data-test="export-csv"]').click()
    await s.shown('[data-test="saved-line"]', `Saved to ${target}`)
    assert.ok(existsSync(target))
  })
})

describe('small wrongs', () => {
  it('the date range presets stay on one line together', async () => {
    await visit('/transactions')
    const tops = await browser.execute(() =>
      [...document.querySelectorAll('[data-test^="preset-"]')].map((b) => Math.round(b.getBoundingClientRect().top)),
    )
    assert.equal(tops.length, 7)
    assert.equal(new Set(tops).size, 1, `the presets sit at ${tops}`)
  })

  it('deleting one half of a transfer says that the other half goes too', async () => {
    await visit('/transactions')
    const row = await s.$(`[data-test="transaction-row"]*=Transfer to Savings`)
    await row.$('[data-test="row-delete"]').click()
    const dialog = await s.$('[role="dialog"], [role="alertdialog"]')
    await dialog.waitForDisplayed({ timeout: 5000 })
    await browser.waitUntil(async () => (await dialog.getText()).includes('Move'), { timeout: 5000 })
    assert.match(await dialog.getText(), /The other half of this transfer, in Savings, is deleted too\./)
    await s.shootBoth('reach-delete-transfer')
    await dialog.$('button=Cancel').click()
    await s.gone('[role="dialog"], [role="alertdialog"]')
  })

  it('calendar amounts are grouped by thousands', async () => {
    await visit('/calendar')
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.vk-cal-title').length > 0), {
      timeout: 10000,
    })
    const titles = await browser.execute(() =>
      [...document.querySelectorAll('.vk-cal-title')].map((t) => [t.textContent, t.getAttribute('title')]),
    )
    assert.ok(
      titles.some(([t, title]) => t === '▶ 1 deposit: $1,450' && title === t),
      JSON.stringify(titles),
    )
    await s.shootBoth('reach-calendar')
  })
})
