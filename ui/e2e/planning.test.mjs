// The overview and planning screens driven through the real window over a
// budget seeded through the real core.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { invokeInPage, screenshot, startApp, tempProfile } from './harness.mjs'
import { enter, waitGone } from './screens.mjs'

const SHOTS = process.env.VK_SCREENSHOTS ?? path.resolve(import.meta.dirname, '../../build/e2e-screenshots')

let profile
let app
let browser

async function op(command, args = null) {
  const reply = await invokeInPage(browser, 'boundary_invoke', { command, args })
  assert.equal(reply.ok, true, `${command} failed: ${JSON.stringify(reply.error)}`)
  assert.equal(reply.value.status, 'ok', `${command} refused: ${reply.value.sentence}`)
  return reply.value.value
}

const pad = (n) => String(n).padStart(2, '0')
const now = new Date()
const ym = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`
// A day of this month that exists in every month.
const day = (d) => `${ym}-${pad(d)}`
const monthsAgo = (k, d) => {
  const x = new Date(now.getFullYear(), now.getMonth() - k, d)
  return `${x.getFullYear()}-${pad(x.getMonth() + 1)}-${pad(x.getDate())}`
}

const $ = (sel) => browser.$(sel)
const $$ = (sel) => browser.$$(sel)
const text = async (sel) => (await $(sel)).getText()
// The text of grid items as the page holds it.
const contents = (sel) => browser.execute((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), sel)
async function gridReads(sel, expected) {
  await browser.waitUntil(async () => JSON.stringify(await contents(sel)) === JSON.stringify(expected), {
    timeout: 5000,
    timeoutMsg: `${sel} never read ${JSON.stringify(expected)} (last: ${JSON.stringify(await contents(sel))})`,
  })
}
const texts = async (sel) => {
  const out = []
  for (const e of await $$(sel)) out.push(await e.getText())
  return out
}

const gone = (sel, timeout) => waitGone(browser, sel, timeout)

// Sets a field the way a picker would, so the page hears an input event.
async function setField(sel, value) {
  await browser.execute(
    (s, v) => {
      const el = document.querySelector(s)
      el.value = v
      el.dispatchEvent(new Event('input', { bubbles: true }))
    },
    sel,
    value,
  )
}

// The page redraws lists under the driver; a read that meets a replaced
// element is tried again.
async function shown(sel, expected, timeout = 5000) {
  await browser.waitUntil(
    async () => {
      try {
        return (await $(sel).isExisting()) && (await text(sel)) === expected
      } catch {
        return false
      }
    },
    {
      timeout,
      timeoutMsg: `${sel} never read ${JSON.stringify(expected)} (last: ${JSON.stringify(await text(sel).catch(() => null))})`,
    },
  )
}

async function open(route, heading) {
  await $(`a[href="${route}"]`).click()
  await $(`h1=${heading}`).waitForExist({ timeout: 10000 })
}

async function alertText() {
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
  await browser.acceptAlert()
  return t
}

// Clicks `child` inside the list element whose attribute has the value,
// trying again while the list is drawn anew.
async function clickIn(listSel, attr, value, child) {
  await browser.waitUntil(
    async () => {
      try {
        for (const e of await $$(listSel)) {
          if ((await e.getAttribute(attr)) === value) {
            await e.$(child).click()
            return true
          }
        }
      } catch {
        // Drawn again under us.
      }
      return false
    },
    { timeout: 5000, timeoutMsg: `could not click ${child} in ${listSel} with ${attr}=${value}` },
  )
}

// The element of a list whose attribute has the value, waiting while the
// list is drawn again.
async function within(listSel, attr, value) {
  let found
  await browser.waitUntil(
    async () => {
      try {
        for (const e of await $$(listSel)) if ((await e.getAttribute(attr)) === value) return (found = e)
      } catch {
        // The list was drawn again under us.
      }
      return false
    },
    { timeout: 5000, timeoutMsg: `no ${listSel} with ${attr}=${value}` },
  )
  return found
}

// Clicks one of the grid's buttons and waits until its titles stay the same
// for half a second; fails if any title was drawn on the way that the grid
// does not show in the end (a month drawn from an outdated copy, then put
// right).
async function stepShowsOnlyCurrent(button) {
  await browser.execute(() => {
    const grid = document.querySelector('[data-test="calendar-grid"]')
    window.__titles = () =>
      [...grid.querySelectorAll('.vk-cal-title')].map(
        (e) => `${e.closest('[data-date]')?.dataset.date} ${e.textContent}`,
      )
    window.__seen = new Set()
    window.__watch = new MutationObserver(() => window.__titles().forEach((t) => window.__seen.add(t)))
    window.__watch.observe(grid, { childList: true, subtree: true, characterData: true })
  })
  await $(button).click()
  let last = null
  await browser.waitUntil(
    async () => {
      const now = JSON.stringify(await browser.execute(() => window.__titles()))
      const still = now === last
      last = now
      return still
    },
    { timeout: 10000, interval: 500, timeoutMsg: `the grid never settled after ${button}` },
  )
  const [seen, shown] = await browser.execute(() => {
    window.__watch.disconnect()
    return [[...window.__seen], window.__titles()]
  })
  assert.deepEqual(
    seen.filter((t) => !shown.includes(t)),
    [],
    `drawn after ${button} and then put right`,
  )
  return shown
}

// The side list of bills narrows the grid's card: the whole week must
// still fit in it.
async function gridFitsItsCard() {
  const fits = () =>
    browser.execute(() => {
      const card = document.querySelector('[data-test="calendar-grid"]').getBoundingClientRect()
      return ['.fc-col-header', '.fc-daygrid-body'].every((part) => {
        const table = document.querySelector(`[data-test="calendar-grid"] ${part}`).getBoundingClientRect()
        return table.right <= card.right && table.width > card.width / 2
      })
    })
  await browser.waitUntil(fits, {
    timeout: 5000,
    timeoutMsg: 'the month grid overflows its card beside the bills list',
  })
}

// Fails on a blank page and on one whose style sheet did not apply.
async function shoot(name) {
  const theme = await browser.execute(() => (document.documentElement.classList.contains('dark') ? 'dark' : 'light'))
  const visible = await browser.execute(() => document.body.innerText.trim().length)
  assert.ok(visible > 40, `${name} (${theme}) shows a blank page`)
  const styled = await browser.execute(() => {
    const h1 = document.querySelector('h1')
    const card = document.querySelector('.vk-card, .fc')
    return !!h1 && getComputedStyle(h1).fontWeight === '700' && !!card && getComputedStyle(card).display !== 'inline'
  })
  assert.ok(styled, `${name} (${theme}) is unstyled`)
  // The window may not have composited its first frame yet.
  let png
  for (let tries = 0; tries < 15; tries++) {
    await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())))
    png = await screenshot(browser)
    if (png.length > 20000) break
    await new Promise((r) => setTimeout(r, 200))
  }
  // A uniform window compresses to a few kilobytes.
  assert.ok(png.length > 20000, `${name} (${theme}) screenshot looks blank (${png.length} bytes)`)
  mkdirSync(SHOTS, { recursive: true })
  writeFileSync(path.join(SHOTS, `${name}-${theme}.png`), png)
}

let checking

const NOT_ABOVE_ZERO = 'The amount must be more than zero. Choose Expense or Income for the direction.'

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  await enter(browser)
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

describe('Dashboard', () => {
  it('welcomes an empty budget', async () => {
    await $('h1=Dashboard').waitForExist({ timeout: 10000 })
    await $('[data-test="welcome"]').waitForExist({ timeout: 10000 })
    assert.equal(await text('[data-test="welcome"] h2'), 'Welcome to vornKettle!')
    assert.equal(await text('[data-test="welcome-accounts"]'), 'Add Your First Account')
    await shoot('dashboard-welcome')
  })

  it('shows the four cards over a seeded month', async () => {
    checking = await op('create_account', {
      request: { name: 'Main Checking', account_type: 'checking', balance: '2000' },
    })
    await op('create_account', { request: { name: 'Visa', account_type: 'credit_card', balance: '-300' } })
    const add = (request) =>
      op('create_transaction', { request: { account_id: checking.id, status: 'cleared', ...request } })
    await add({
      transaction_type: 'income',
      amount: '1000.00',
      date: day(2),
      description: 'Payroll',
      payee: 'Acme Corp',
      category_id: 'cat_income_salary',
    })
    await add({
      transaction_type: 'expense',
      amount: '1200.00',
      date: day(3),
      description: 'Rent',
      payee: 'Landlord',
      category_id: 'cat_expense_housing',
    })
    await add({
      transaction_type: 'expense',
      amount: '10.40',
      date: day(4),
      description: 'Corner shop',
      payee: 'CORNER SHOP',
      category_id: 'cat_expense_groceries',
    })
    await add({
      transaction_type: 'expense',
      amount: '5.30',
      date: day(4),
      description: 'Corner shop',
      payee: 'Corner Shop',
    })
    await add({
      transaction_type: 'expense',
      amount: '7.00',
      date: day(5),
      description: '<b>Bold</b> & <img src=x onerror="window.__pwned=1">',
    })
    await browser.refresh()
    await $('[data-test="cards"]').waitForExist({ timeout: 10000 })
    assert.deepEqual(await texts('[data-test="cards"] [data-test="card-value"]'), [
      '$1,477.30',
      '$1,000.00',
      '$1,222.70',
      '-$222.70',
    ])
    assert.equal(await text('[data-test="savings-rate"]'), '-22.3% savings rate')
    assert.match(await $('[data-test="savings-rate"]').getAttribute('class'), /text-red/)
    assert.equal(await text('[data-test="card-balance"] [data-test="card-note"]'), '2 accounts')
    assert.equal((await $$('[data-test="recent-row"]')).length, 5)
    assert.equal(await $('[data-test="warning-uncategorized"]').isExisting(), false)
    await shoot('dashboard')
  })
})

describe('Budgets', () => {
  it('applies the 50/30/20 template and says how many budgets it made', async () => {
    await open('/budgets', 'Budgets')
    await $('[data-test="budgets-empty"]').waitForExist({ timeout: 5000 })
    await $('[data-test="template-open"]').click()
    await $('[data-test="template-50-30-20"]').click()
    assert.equal((await $$('[data-test="template-row"]')).length, 8)
    assert.equal(await text('[data-test="template-total"]'), '$5,000.00')
    await $('[data-test="template-apply"]').click()
    assert.equal(await alertText(), 'Budget template applied successfully! 7 budgets created.')
    await browser.waitUntil(async () => (await $$('[data-test="budget-card"]')).length === 7, { timeout: 5000 })
    const housing = await within('[data-test="budget-card"]', 'data-name', 'Housing Budget')
    assert.equal(await housing.$('[data-test="budget-figures"]').getText(), '$1,200.00 / $1,250.00')
    assert.equal(await housing.$('[data-test="budget-used"]').getText(), '96.0% used')
    const stored = (await op('get_budgets')).find((b) => b.name === 'Housing Budget')
    assert.equal(stored.amount, '1250.00')
  })

  it('edits a budget under its hold until it is over its limit', async () => {
    await (
      await within('[data-test="budget-card"]', 'data-name', 'Housing Budget')
    )
      .$('[data-test="budget-edit"]')
      .click()
    await browser.waitUntil(() => $('[data-test="edit-save"]').isEnabled(), { timeout: 5000 })
    const holders = await op('lease_holders', { kind: 'budget' })
    assert.equal(holders.length, 1)
    await $('[data-test="edit-amount"]').setValue('800')
    await $('[data-test="edit-save"]').click()
    await gone('[data-test="edit-budget-dialog"]', 5000)
    const housing = await within('[data-test="budget-card"]', 'data-name', 'Housing Budget')
    await browser.waitUntil(async () => (await housing.$('[data-test="budget-used"]').getText()) === '150.0% used', {
      timeout: 5000,
    })
    assert.equal(await housing.$('[data-test="budget-remaining"]').getText(), 'Over by $400.00')
    const bar = await browser.execute(
      (el) => [el.style.width, getComputedStyle(el).backgroundColor],
      await housing.$('[data-test="budget-bar"]'),
    )
    assert.deepEqual(bar, ['100%', 'rgb(239, 68, 68)'])
    assert.deepEqual(await op('lease_holders', { kind: 'budget' }), [])
    await shoot('budgets')
  })

  it('a template none of whose rows match says nothing was created', async () => {
    await $('[data-test="template-open"]').click()
    await $('[data-test="template-minimalist"]').click()
    await $('[data-test="template-apply"]').click()
    assert.equal(
      await alertText(),
      "No budgets were created: none of this template's categories match your expense categories.",
    )
    assert.equal((await $$('[data-test="budget-card"]')).length, 7)
  })
})

describe('Categories', () => {
  it('adds a subcategory under a custom parent', async () => {
    await open('/categories', 'Categories')
    await $('[data-test="category-card"]').waitForExist({ timeout: 5000 })
    assert.equal(await text('[data-test="overview-custom"]'), 'Custom 0')
    for (const [name, parent] of [
      ['Hobbies', ''],
      ['Model Trains', 'Hobbies'],
    ]) {
      await $('[data-test="add-open"]').click()
      assert.equal(await text('[data-test="add-category-dialog"] h2'), 'Add Expense Category')
      await $('[data-test="add-name"]').setValue(name)
      if (parent) await $('[data-test="add-parent"]').selectByVisibleText(parent)
      await (await $$('[data-test="swatch"]'))[10].click()
      await $('[data-test="add-submit"]').click()
      await gone('[data-test="add-category-dialog"]', 5000)
    }
    const hobbies = await within('[data-test="category-card"]', 'data-name', 'Hobbies')
    assert.equal(await hobbies.$('[data-test="category-subs"]').getText(), '1 sub')
    assert.equal(await hobbies.$('[data-test="subcategory"]').getAttribute('data-name'), 'Model Trains')
    const stored = (await op('get_categories')).find((c) => c.name === 'Model Trains')
    assert.deepEqual(
      [stored.color, stored.parent_id],
      ['#8b5cf6', (await op('get_categories')).find((c) => c.name === 'Hobbies').id],
    )
    assert.equal(await text('[data-test="overview-custom"]'), 'Custom 2')
  })

  it('offers no change to a built-in category, and the core keeps it when asked to delete it', async () => {
    const groceries = await within('[data-test="category-card"]', 'data-name', 'Groceries')
    assert.equal(await groceries.$('[data-test="category-badge"]').getText(), 'System')
    assert.equal(await groceries.$('[data-test="category-edit"]').isExisting(), false)
    assert.equal(await groceries.$('[data-test="category-delete"]').isExisting(), false)
    await op('delete_category', { id: 'cat_expense_groceries' })
    assert.ok((await op('get_categories')).some((c) => c.id === 'cat_expense_groceries'))
  })

  it('edits a category under its hold and says what a delete leaves behind', async () => {
    const hobbies = await within('[data-test="category-card"]', 'data-name', 'Hobbies')
    await hobbies.$('[data-test="category-edit"]').click()
    await browser.waitUntil(() => $('[data-test="edit-save"]').isEnabled(), { timeout: 5000 })
    await $('[data-test="edit-name"]').setValue('Hobbies & Crafts')
    await $('[data-test="edit-save"]').click()
    await gone('[data-test="edit-category-dialog"]', 5000)
    const renamed = await within('[data-test="category-card"]', 'data-name', 'Hobbies & Crafts')
    await shoot('categories')
    await renamed.$('[data-test="category-delete"]').click()
    await $('[data-test="confirm-dialog"]').waitForExist({ timeout: 5000 })
    await shown(
      '[data-test="confirm-message"]',
      "Are you sure you want to delete 'Hobbies & Crafts'? Transactions using this category keep it until you change them; it will no longer be offered for new ones.",
    )
    await $('[data-test="confirm-cancel"]').click()
    await gone('[data-test="confirm-dialog"]', 5000)
  })
})

describe('Goals', () => {
  it('creates a goal and contributes to it until it is complete', async () => {
    await open('/goals', 'Savings Goals')
    await $('[data-test="goals-empty"]').waitForExist({ timeout: 5000 })
    await $('[data-test="create-open"]').click()
    await $('[data-test="create-name"]').setValue('Vacation Fund')
    await $('[data-test="create-target"]').setValue('1000')
    await $('[data-test="create-current"]').setValue('750')
    await $('[data-test="create-submit"]').click()
    await gone('[data-test="create-goal-dialog"]', 5000)
    await shown('[data-test="goal-percent"]', '75%')
    assert.equal(await text('[data-test="goal-remaining"]'), '$250.00 remaining')

    await $('[data-test="goal-contribute"]').click()
    assert.equal(await $('[data-test="contribution-submit"]').isEnabled(), false)
    const quick = []
    for (let i = 0; i < 4; i++) {
      await $(`[data-test="quick-${i}"]`).click()
      quick.push(await $('[data-test="contribution-amount"]').getValue())
    }
    assert.deepEqual(quick, ['25.00', '62.50', '125.00', '250.00'])
    await $('[data-test="quick-0"]').click()
    await $('[data-test="contribution-submit"]').click()
    await gone('[data-test="contribution-dialog"]', 5000)
    await shown('[data-test="goal-current"]', '$775.00')

    await $('[data-test="goal-contribute"]').click()
    await $('[data-test="quick-3"]').click()
    await $('[data-test="contribution-submit"]').click()
    await gone('[data-test="contribution-dialog"]', 5000)
    await shown('[data-test="goal-achieved"]', 'Goal Achieved!')
    assert.equal(await text('[data-test="goal-status"]'), 'completed')
    assert.equal(await $('[data-test="goal-remaining"]').isExisting(), false)
    const stored = (await op('get_goals'))[0]
    assert.deepEqual([stored.current_amount, stored.status], ['1000.00', 'active'])
    await shoot('goals')
  })

  it('a contribution is added to the digit: a saved amount finer than cents keeps its digits', async () => {
    const bike = await op('create_goal', {
      request: { name: 'Bike', goal_type: 'purchase', target_amount: '500.00', current_amount: '10.0001' },
    })
    await open('/budgets', 'Budgets')
    await open('/goals', 'Savings Goals')
    const card = '[data-test="goal-card"][data-name="Bike"]'
    await $(`${card} [data-test="goal-contribute"]`).click()
    await $('[data-test="contribution-amount"]').setValue('1.10')
    await $('[data-test="contribution-submit"]').click()
    await gone('[data-test="contribution-dialog"]', 5000)
    assert.equal((await op('get_goal', { id: bike.id })).current_amount, '11.1001')
    await op('delete_goal', { id: bike.id })
  })
})

describe('Recurring', () => {
  it('adds an item, accepts a detected pattern, and cancels one into "Recently Cancelled"', async () => {
    for (let k = 5; k >= 1; k--) {
      await op('create_transaction', {
        request: {
          account_id: checking.id,
          transaction_type: 'expense',
          amount: '15.99',
          date: monthsAgo(k, 5),
          description: 'STREAMFLIX 1234',
          payee: 'Streamflix',
        },
      })
      await op('create_transaction', {
        request: {
          account_id: checking.id,
          transaction_type: 'expense',
          amount: '30.00',
          date: monthsAgo(k, 9),
          description: 'Iron Gym',
          payee: 'Iron Gym',
        },
      })
    }
    await open('/recurring', 'Recurring Transactions')
    await $('[data-test="recurring-empty"]').waitForExist({ timeout: 5000 })

    await $('[data-test="add-open"]').click()
    await $('[data-test="add-description"]').setValue('Phone plan')
    await $('[data-test="add-amount"]').setValue('0')
    await $('[data-test="add-account"]').selectByVisibleText('Main Checking')
    await $('[data-test="add-submit"]').click()
    assert.ok(await $('[data-test="add-recurring-dialog"]').isExisting(), 'an amount of 0 adds nothing')
    // A bill of less than nothing is the core's to refuse, with the item's own sentence.
    await $('[data-test="add-amount"]').setValue('-45')
    await $('[data-test="add-submit"]').click()
    await shown('[data-test="form-error"]', NOT_ABOVE_ZERO)
    assert.ok(await $('[data-test="add-recurring-dialog"]').isExisting(), 'a refused item keeps its form')
    assert.equal((await op('get_recurring')).length, 0, 'a refused item is not stored')
    await $('[data-test="add-amount"]').setValue('45')
    await $('[data-test="add-submit"]').click()
    await gone('[data-test="add-recurring-dialog"]', 5000)
    await within('[data-test="recurring-row"]', 'data-description', 'Phone plan')
    assert.equal((await op('get_recurring'))[0].description, 'Phone plan')

    await $('[data-test="detect"]').click()
    await $('[data-test="candidates-dialog"]').waitForExist({ timeout: 10000 })
    const title = await text('[data-test="candidates-title"]')
    const count = Number(/\((\d+)\)/.exec(title)[1])
    assert.ok(count >= 2, title)
    await shoot('recurring-candidates')
    await (
      await within('[data-test="candidate"]', 'data-description', 'streamflix')
    )
      .$('[data-test="candidate-add"]')
      .click()
    await shown('[data-test="candidates-title"]', `Detected Recurring Patterns (${count - 1})`)
    for (let left = count - 1; left > 0; left--) {
      await $('[data-test="candidate-dismiss"]').click()
      await shown('[data-test="candidates-title"]', `Detected Recurring Patterns (${left - 1})`)
    }
    assert.equal(await text('[data-test="candidates-done"]'), 'All patterns have been reviewed!')
    await $('[data-test="candidates-close"]').click()
    await within('[data-test="recurring-row"]', 'data-description', 'streamflix')

    const phone = await within('[data-test="recurring-row"]', 'data-description', 'Phone plan')
    await phone.$('[data-test="row-cancel"]').click()
    assert.equal(await text('[data-test="cancel-estimate"]'), '$540.00')
    await $('[data-test="cancel-reason"]').setValue('Switched carrier')
    await $('[data-test="cancel-confirm"]').click()
    await gone('[data-test="cancel-dialog"]', 5000)
    await shown('[data-test="cancelled-chip"]', 'Phone plan - $540.00/yr')
    assert.equal(await text('[data-test="savings-monthly"]'), '$45.00/month')
    assert.equal((await texts('[data-test="row-description"]')).includes('Phone plan'), false)
    await shoot('recurring')
  })

  it('edits an item and sends the day of the month only when the date moves', async () => {
    const stream = await within('[data-test="recurring-row"]', 'data-description', 'streamflix')
    await stream.$('[data-test="row-edit"]').click()
    await browser.waitUntil(() => $('[data-test="re-save"]').isEnabled(), { timeout: 5000 })
    await $('[data-test="re-payee"]').setValue('Streamflix Inc')
    await setField('[data-test="re-end"]', '2000-01-01')
    await $('[data-test="re-save"]').click()
    await shown(
      '[data-test="save-refusal"] p',
      'The next due date is after the end date, so nothing would ever be due. Move the end date later, or clear it.',
    )
    await $('[data-test="re-no-end"]').click()
    assert.equal(await $('[data-test="re-end"]').getValue(), '')
    await $('[data-test="re-save"]').click()
    await gone('[data-test="recurring-edit-dialog"]', 5000).catch(async (e) => {
      throw new Error(`${e.message}; the form says: ${await $('[data-test="recurring-edit-dialog"]').getText()}`)
    })
    const stored = (await op('get_recurring')).find((r) => r.description === 'streamflix')
    assert.deepEqual([stored.payee, stored.end_date ?? null, stored.amount], ['Streamflix Inc', null, '15.99'])
  })
})

describe('Calendar', () => {
  it('summarises days in transactions mode and shows markup as text', async () => {
    await open('/calendar', 'Calendar')
    await gone('[data-test="calendar-loading"]', 10000)
    const day4 = `[data-date="${day(4)}"]`
    await gridReads(`${day4} .vk-cal-title`, ['▶ 2 bills: $16'])
    await $(`${day4} .vk-cal-summary`).click()
    // The day's events in the order the core lists them.
    const order = (await op('get_calendar_events', { startDate: day(4), endDate: day(4) })).map(
      (e) => `-$${Number(e.amount).toFixed(0)} ${e.title}`,
    )
    assert.deepEqual([...order].sort(), ['-$10 Corner shop', '-$5 Corner shop'])
    await gridReads(`${day4} .vk-cal-title`, ['▼ 2 bills: $16', ...order])
    await $('[data-test="collapse-all"]').click()
    await $('[data-test="show-all"]').click()
    await gridReads(`${day4} .vk-cal-title`, order)
    await gridReads(`[data-date="${day(5)}"] .vk-cal-title`, [
      '-$7 <b>Bold</b> & <img src=x onerror="window.__pwned=1">',
    ])
    assert.equal(
      await browser.execute(
        (s) => document.querySelectorAll(s).length,
        `[data-date="${day(5)}"] .fc-event img, [data-date="${day(5)}"] .fc-event b`,
      ),
      0,
    )
    assert.equal(await browser.execute(() => window.__pwned ?? null), null)
    // The month list draws the same titles as text.
    await $('.fc-listMonth-button').click()
    await browser.waitUntil(
      async () =>
        (await contents('.fc-list-event-title')).includes('-$7 <b>Bold</b> & <img src=x onerror="window.__pwned=1">'),
      {
        timeout: 5000,
        timeoutMsg: `the list never showed the markup as text (last: ${JSON.stringify(await contents('.fc-list-event-title'))})`,
      },
    )
    assert.equal(
      await browser.execute(() => document.querySelectorAll('.fc-list-event img, .fc-list-event b').length),
      0,
    )
    await $('.fc-dayGridMonth-button').click()
    await gridReads(`${day4} .vk-cal-title`, order)
    await $(`[data-date="${day(5)}"] .fc-event`).click()
    await $('[data-test="day-panel"]').waitForExist({ timeout: 5000 })
    assert.equal(await text('[data-test="day-total"]'), '-$7.00')
    assert.equal(await text('[data-test="day-title"]'), '<b>Bold</b> & <img src=x onerror="window.__pwned=1">')
    await shoot('calendar-day')
    await $('[data-test="day-close"]').click()
    await $('[data-test="show-summaries"]').click()
    // Away to the next month, whose grid does not hold this month's 4th, and
    // back: the month's own items are drawn again.
    await $('.fc-next-button').click()
    await gone(day4, 5000)
    await $('.fc-prev-button').click()
    await gridReads(`${day4} .vk-cal-title`, ['▶ 2 bills: $16'])
    await shoot('calendar')
  })

  it('shows bills due within 90 days and edits one from the side list', async () => {
    const target = (await op('get_recurring')).find((r) => r.description === 'streamflix')
    await $('[data-test="mode-bills"]').click()
    await $('[data-test="upcoming-panel"]').waitForExist({ timeout: 5000 })
    await gridFitsItsCard()
    await within('[data-test="upcoming-item"]', 'data-id', target.id)
    const upcoming = await op('get_upcoming_recurring', { days: 90 })
    const thisMonth = upcoming.filter((u) => u.next_date.startsWith(ym)).length
    await shown('[data-test="bills-count"] [data-test="card-value"]', String(thisMonth))
    assert.deepEqual(
      await contents(`[data-test="upcoming-item"][data-id="${target.id}"] [data-test="upcoming-description"]`),
      ['streamflix'],
    )
    await gridReads(`[data-date="${target.next_occurrence}"] .vk-cal-title`, ['-$16 streamflix'])
    await clickIn('[data-test="upcoming-item"]', 'data-id', target.id, '[data-test="upcoming-edit"]')
    await browser.waitUntil(() => $('[data-test="re-save"]').isEnabled(), { timeout: 5000 })
    await shoot('calendar-bills-edit')
    await $('[data-test="re-amount"]').setValue('33.5')
    await $('[data-test="re-save"]').click()
    await gone('[data-test="recurring-edit-dialog"]', 5000)
    const stored = (await op('get_recurring')).find((r) => r.id === target.id)
    assert.equal(stored.amount, '33.50')
    await gridReads(`[data-date="${target.next_occurrence}"] .vk-cal-title`, ['-$34 streamflix'])
    // Every month read before the edit is drawn as it is now: the next one
    // (read when the first test stepped to it) and this one again.
    await $('[data-test="mode-transactions"]').click()
    const later = await stepShowsOnlyCurrent('.fc-next-button')
    assert.ok(later.length > 0, 'the next month shows no items')
    const again = await stepShowsOnlyCurrent('.fc-prev-button')
    const occurrence = (
      await op('get_calendar_events', { startDate: target.next_occurrence, endDate: target.next_occurrence })
    ).filter((e) => e.transaction_type === 'expense')
    const total = occurrence.reduce((sum, e) => sum + Number(e.amount), 0).toFixed(0)
    const bills = occurrence.length === 1 ? '1 bill' : `${occurrence.length} bills`
    assert.ok(
      again.includes(`${target.next_occurrence} ▶ ${bills}: $${total}`),
      `this month shows ${JSON.stringify(again)}`,
    )
    assert.ok(
      occurrence.some((e) => Number(e.amount) === 33.5),
      'the edited amount is in the day',
    )
    // The bills stay on the grid through a month change and back.
    await $('[data-test="mode-bills"]').click()
    await $('.fc-next-button').click()
    await $('.fc-prev-button').click()
    await gridReads(`[data-date="${target.next_occurrence}"] .vk-cal-title`, ['-$34 streamflix'])
    await shoot('calendar-bills')
    await $('[data-test="mode-transactions"]').click()
  })
})

describe('Payees', () => {
  it('groups payees regardless of case and searches them', async () => {
    await open('/payees', 'Payees & Merchants')
    await within('[data-test="payee-row"]', 'data-key', 'corner shop')
    const names = await contents('[data-test="payee-name"]')
    assert.equal(names.filter((n) => n.toLowerCase() === 'corner shop').length, 1)
    await $('[data-test="payee-search"]').setValue('CORNER')
    await browser.waitUntil(async () => (await $$('[data-test="payee-row"]')).length === 1, { timeout: 5000 })
    await shown(
      '[data-test="payee-meta"]',
      `2 transactions | Last: ${new Date(now.getFullYear(), now.getMonth(), 4).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })}`,
    )
    await shown('[data-test="payee-total"]', '$15.70')
    await shown('[data-test="payee-avg"]', '$7.85 avg')
    await $('[data-test="payee-search"]').setValue('nobody at all')
    await shown('[data-test="payees-empty"] p', 'No matching payees found')
    await shown('[data-test="total-payees"] [data-test="card-value"]', String(names.length))
    await setField('[data-test="payee-search"]', '')
    await $('[data-test="sort-total"]').click()
    await browser.waitUntil(async () => (await text('[data-test="sort-total"]')) === 'Amount ↑', { timeout: 5000 })
    await shoot('payees')
  })

  it('keeps every payee of a long list reachable by scrolling it', async () => {
    for (let i = 1; i <= 30; i++) {
      await op('create_transaction', {
        request: {
          account_id: checking.id,
          status: 'cleared',
          transaction_type: 'expense',
          amount: '1.00',
          date: day(2),
          description: 'Stall',
          payee: `Zz Stall ${pad(i)}`,
        },
      })
    }
    await open('/', 'Dashboard')
    await open('/payees', 'Payees & Merchants')
    await $('[data-test="payee-row"]').waitForExist({ timeout: 10000 })
    // A first click sorts the names from Z to A, a second from A to Z: the
    // last stall is then the list's last row, far below the box.
    await $('[data-test="sort-name"]').click()
    await $('[data-test="sort-name"]').click()
    await browser.waitUntil(async () => (await text('[data-test="sort-name"]')) === 'Name ↑', { timeout: 5000 })
    const count = Number(await $('[data-test="payee-list"]').getAttribute('data-count'))
    assert.equal(count, Number(await text('[data-test="total-payees"] [data-test="card-value"]')))
    const shownKeys = () =>
      browser.execute(() => {
        const box = document.querySelector('[data-test="payee-list"]').getBoundingClientRect()
        return [...document.querySelectorAll('[data-test="payee-row"]')]
          .filter((r) => {
            const b = r.getBoundingClientRect()
            return b.top >= box.top && b.bottom <= box.bottom + 1
          })
          .map((r) => r.getAttribute('data-key'))
      })
    assert.ok(!(await shownKeys()).includes('zz stall 30'), 'the last row shows before scrolling')
    await browser.execute(() => {
      const l = document.querySelector('[data-test="payee-list"]')
      l.scrollTop = l.scrollHeight
    })
    await browser.waitUntil(async () => (await shownKeys()).at(-1) === 'zz stall 30', {
      timeout: 5000,
      timeoutMsg: 'the last payee is not in view at the bottom',
    })
    const last = await shownKeys()
    assert.deepEqual(last.slice(-2), ['zz stall 29', 'zz stall 30'])
    await browser.execute(() => document.querySelector('main').scrollTo(0, 1e6))
    await shoot('payees-scrolled')
  })
})

describe('both themes', () => {
  for (const theme of ['light', 'dark']) {
    it(`renders the planning screens and their dialogs in the ${theme} theme`, async () => {
      await browser.execute((t) => localStorage.setItem('vornkettle-theme', t), theme)
      await browser.refresh()
      await $('[data-test="sidebar"]').waitForExist({ timeout: 15000 })
      assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), theme === 'dark')

      await open('/', 'Dashboard')
      await $('[data-test="cards"]').waitForExist({ timeout: 10000 })
      await shoot('dashboard')
      await open('/payees', 'Payees & Merchants')
      await $('[data-test="payee-row"]').waitForExist({ timeout: 10000 })
      await shoot('payees')
      await open('/budgets', 'Budgets')
      await $('[data-test="budget-card"]').waitForExist({ timeout: 5000 })
      await shoot('budgets')
      await $('[data-test="create-open"]').click()
      await shoot('budgets-create')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="template-open"]').click()
      await $('[data-test="template-family"]').click()
      await shoot('budgets-template')
      await $('[data-test="modal-close"]').click()
      await (await $$('[data-test="budget-edit"]'))[0].click()
      await browser.waitUntil(() => $('[data-test="edit-save"]').isEnabled(), { timeout: 5000 })
      await shoot('budgets-edit')
      await $('[data-test="modal-close"]').click()
      await open('/categories', 'Categories')
      await $('[data-test="category-card"]').waitForExist({ timeout: 5000 })
      await shoot('categories')
      await $('[data-test="add-open"]').click()
      await shoot('categories-add')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="tab-income"]').click()
      await shoot('categories-income')
      await open('/goals', 'Savings Goals')
      await $('[data-test="goal-card"]').waitForExist({ timeout: 5000 })
      await shoot('goals')
      await $('[data-test="create-open"]').click()
      await shoot('goals-create')
      await $('[data-test="modal-close"]').click()
      await open('/recurring', 'Recurring Transactions')
      await $('[data-test="recurring-row"]').waitForExist({ timeout: 5000 })
      await shoot('recurring')
      await $('[data-test="row-cancel"]').click()
      await shoot('recurring-cancel')
      await $('[data-test="cancel-keep"]').click()
      await $('[data-test="row-edit"]').click()
      await browser.waitUntil(() => $('[data-test="re-save"]').isEnabled(), { timeout: 5000 })
      await shoot('recurring-edit')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="add-open"]').click()
      await $('[data-test="add-description"]').setValue('Negative bill')
      await $('[data-test="add-amount"]').setValue('-45')
      await $('[data-test="add-account"]').selectByVisibleText('Main Checking')
      await $('[data-test="add-submit"]').click()
      await shown('[data-test="form-error"]', NOT_ABOVE_ZERO)
      await shoot('recurring-add-refused')
      await $('[data-test="add-recurring-dialog"]').$('button=Cancel').click()
      await gone('[data-test="add-recurring-dialog"]', 5000)
      await open('/calendar', 'Calendar')
      await gone('[data-test="calendar-loading"]', 10000)
      await shoot('calendar')
      await $('[data-test="mode-bills"]').click()
      await $('[data-test="upcoming-panel"]').waitForExist({ timeout: 5000 })
      await gridFitsItsCard()
      await shoot('calendar-bills')
      await $('[data-test="mode-transactions"]').click()
    })
  }
})
