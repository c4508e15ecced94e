// The add dialogs in the real window over the real core: every check a form
// makes itself says why beside its field (the window never draws the
// browser's own bubble), the sentence goes when the field is mended, the
// core's refusal stands in the form, nothing blank or out of range is
// stored, a dialog opened again over unsaved entries says so, a split opens
// balanced, and a budget of $0 says one thing.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

let profile
let app
let browser
let s
let checking

const pad = (n) => String(n).padStart(2, '0')
const now = new Date()
const thisMonth = (day) => `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(day)}`
const CENTS = 'Use at most two decimal places (whole cents), such as 12.50.'
const RANGE =
  'This amount is outside the range of money amounts that can be kept and shown exactly: use at most 15 digits.'
const YEARS = 'Choose a date from 1900 to 2199.'
const BLANK_NAME = 'Enter a name: a name of only spaces cannot be saved.'
const BLANK_DESCRIPTION = 'Enter a description: a description of only spaces cannot be saved.'
const LONG = 'x'.repeat(600)
const TOO_LONG = /^Invalid data: the .+ may be at most 500 characters long$/

// Sets a field the way typing would, so the page hears an input event (a
// date field takes no keys in every engine).
async function put(sel, value) {
  await browser.execute(
    (q, v) => {
      const el = document.querySelector(q)
      el.value = v
      el.dispatchEvent(new Event('input', { bubbles: true }))
      el.dispatchEvent(new Event('change', { bubbles: true }))
    },
    sel,
    value,
  )
}

async function type(sel, value) {
  await s.$(sel).setValue(value)
}

// The sentence beside a field, and that the field points at it and is
// marked refused; the focus is on the first refused field.
async function refusedBeside(field, sentence) {
  await s.shown(`[data-test="${field}-error"]`, sentence)
  const seen = await browser.execute((f) => {
    const el = document.querySelector(`[data-test="${f}"]`)
    const by = el.getAttribute('aria-describedby')
    return {
      invalid: el.getAttribute('aria-invalid'),
      described: by ? document.getElementById(by)?.textContent.trim() : null,
    }
  }, field)
  assert.deepEqual(seen, { invalid: 'true', described: sentence })
}

async function noSentence(field) {
  await s.gone(`[data-test="${field}-error"]`)
}

// No bubble of the browser's: every dialog form checks itself, and each of
// its required fields wears the mark; every control has a name.
async function formIsOwn(dialog) {
  const found = await browser.execute((d) => {
    const form = document.querySelector(`[data-test="${d}"] form`)
    const unmarked = [...form.querySelectorAll('[required]')]
      .filter((f) => !f.closest('label')?.querySelector('[data-test="required-mark"]'))
      .map((f) => f.getAttribute('data-test'))
    const name = (el) =>
      (
        el.getAttribute('aria-label') ||
        (el.getAttribute('aria-labelledby') &&
          document.getElementById(el.getAttribute('aria-labelledby'))?.textContent) ||
        el.closest('label')?.textContent ||
        (el.id && document.querySelector(`label[for="${el.id}"]`)?.textContent) ||
        el.getAttribute('title') ||
        (el.tagName === 'BUTTON' ? el.textContent : '')
      ).trim()
    const unnamed = [...document.querySelectorAll(`[data-test="${d}"] :is(input, select, textarea, button)`)]
      .filter((el) => !name(el))
      .map((el) => el.outerHTML.slice(0, 80))
    return { novalidate: form.noValidate, unmarked, unnamed }
  }, dialog)
  assert.deepEqual(found, { novalidate: true, unmarked: [], unnamed: [] })
}

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  s = screens(browser)
  await enter(browser)
  checking = await s.op('create_account', { request: { name: 'Checking', account_type: 'checking', balance: '500' } })
  await s.op('create_account', { request: { name: 'Savings', account_type: 'savings', balance: '0' } })
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

describe('Add Transaction', () => {
  it('says why beside each field, and a mended field loses its sentence before the next press', async () => {
    await s.open('/transactions', 'Transactions')
    await s.$('[data-test="add-open"]').click()
    await formIsOwn('add-dialog')
    await s.$('[data-test="add-submit"]').click()
    await refusedBeside('add-amount', 'Enter an amount.')
    await refusedBeside('add-description', 'Enter a description: a description of only spaces cannot be saved.')
    assert.equal(
      await browser.execute(() => document.activeElement?.getAttribute('data-test')),
      'add-amount',
      'the focus goes to the first field refused',
    )
    await s.shootBoth('form-add-transaction-required')

    await type('[data-test="add-amount"]', '1.005')
    await noSentence('add-amount')
    await type('[data-test="add-description"]', '   ')
    await s.$('[data-test="add-submit"]').click()
    await refusedBeside('add-amount', CENTS)
    await refusedBeside('add-description', BLANK_DESCRIPTION)
    await type('[data-test="add-amount"]', '1.1234567890123456789')
    await s.$('[data-test="add-submit"]').click()
    await refusedBeside('add-amount', RANGE)
    await put('[data-test="add-date"]', '0001-01-01')
    await s.$('[data-test="add-submit"]').click()
    await refusedBeside('add-date', YEARS)
    await put('[data-test="add-date"]', '9999-12-31')
    await s.$('[data-test="add-submit"]').click()
    await refusedBeside('add-date', YEARS)
    await s.shootBoth('form-add-transaction-refused')
    assert.equal((await s.op('get_transactions', { filter: {} })).length, 0, 'nothing was stored')
  })

  it("shows the core's sentence for a description too long, then adds the mended one", async () => {
    await put('[data-test="add-date"]', thisMonth(2))
    await type('[data-test="add-amount"]', '12.50')
    await put('[data-test="add-description"]', LONG)
    await s.$('[data-test="add-submit"]').click()
    await s.$('[data-test="add-error"]').waitForExist({ timeout: 5000 })
    assert.match(await s.text('[data-test="add-error"]'), TOO_LONG)
    await s.shootBoth('form-add-transaction-core-refusal')
    await type('[data-test="add-description"]', 'Lunch')
    await s.gone('[data-test="add-error"]')
    await s.$('[data-test="add-submit"]').click()
    await s.gone('[data-test="add-dialog"]')
    const [stored] = await s.op('get_transactions', { filter: {} })
    assert.deepEqual([Number(stored.amount), stored.description, stored.date], [12.5, 'Lunch', thisMonth(2)])
  })

  it('opened again after Escape shows the draft it kept, and starts over clean', async () => {
    await s.$('[data-test="add-open"]').click()
    await type('[data-test="add-amount"]', '3.333')
    await type('[data-test="add-description"]', 'Coffee')
    await browser.keys(['Escape'])
    await s.gone('[data-test="add-dialog"]')
    await s.$('[data-test="add-open"]').click()
    await s.$('[data-test="draft-notice"]').waitForExist({ timeout: 5000 })
    await refusedBeside('add-amount', CENTS)
    assert.equal(await s.$('[data-test="add-description"]').getValue(), 'Coffee')
    await s.shootBoth('form-add-transaction-draft')
    await s.$('[data-test="draft-start-over"]').click()
    await s.gone('[data-test="draft-notice"]')
    await noSentence('add-amount')
    assert.deepEqual(
      [await s.$('[data-test="add-amount"]').getValue(), await s.$('[data-test="add-description"]').getValue()],
      ['', ''],
    )
    await browser.keys(['Escape'])
    await s.gone('[data-test="add-dialog"]')
  })
})

describe('A split', () => {
  it('of $132.57 opens as 66.29 + 66.28, balanced, and saves as it stands', async () => {
    await s.op('create_transaction', {
      request: {
        account_id: checking.id,
        transaction_type: 'expense',
        amount: '132.57',
        date: thisMonth(3),
        description: 'Megamart',
      },
    })
    await s.open('/accounts', 'Accounts')
    await s.open('/transactions', 'Transactions')
    const row = await browser.$('[data-test="transaction-row"]*=Megamart')
    await row.$('[data-test="row-split"]').click()
    await s.$('[data-test="split-dialog"]').waitForExist({ timeout: 5000 })
    const amounts = await browser.execute(() =>
      [...document.querySelectorAll('[data-test="split-amount"]')].map((i) => i.value),
    )
    assert.deepEqual(amounts, ['66.29', '66.28'])
    await s.shown('[data-test="split-balance"]', '✓ Balanced')
    assert.equal(await s.$('[data-test="split-save"]').isEnabled(), true)
    await s.shootBoth('form-split-opens-balanced')
    await s.$('[data-test="split-save"]').click()
    await s.gone('[data-test="split-dialog"]', 15000)
    const parts = (await s.op('get_transactions', { filter: {} })).filter((t) => t.parent_transaction_id)
    assert.deepEqual(parts.map((p) => p.amount).sort(), ['66.28', '66.29'])
  })
})

describe('Add Account and Transfer Money', () => {
  it("Add Account refuses a name too long with the core's words, and reopens over an invalid balance saying so", async () => {
    await s.open('/accounts', 'Accounts')
    await s.$('[data-test="add-account-open"]').click()
    await formIsOwn('add-account-dialog')
    await put('[data-test="add-name"]', LONG)
    await s.$('[data-test="add-account-submit"]').click()
    await s.$('[data-test="form-error"]').waitForExist({ timeout: 5000 })
    assert.match(await s.text('[data-test="form-error"]'), TOO_LONG)
    await s.shootBoth('form-add-account-core-refusal')
    await type('[data-test="add-name"]', 'Jar')
    await type('[data-test="add-balance"]', '10.125')
    await browser.keys(['Escape'])
    await s.gone('[data-test="add-account-dialog"]')
    await s.$('[data-test="add-account-open"]').click()
    await s.$('[data-test="draft-notice"]').waitForExist({ timeout: 5000 })
    await refusedBeside('add-balance', CENTS)
    await s.shootBoth('form-add-account-draft')
    await type('[data-test="add-balance"]', '10.12')
    await noSentence('add-balance')
    await s.$('[data-test="add-account-submit"]').click()
    await s.gone('[data-test="add-account-dialog"]')
    const jar = (await s.op('get_accounts')).find((a) => a.name === 'Jar')
    assert.equal(jar.starting_balance, '10.12')
  })

  it('Transfer Money says why beside the amount and the date', async () => {
    await s.$('[data-test="transfer-open"]').click()
    await formIsOwn('transfer-dialog')
    await type('[data-test="transfer-amount"]', '1.005')
    await s.$('[data-test="transfer-submit"]').click()
    await refusedBeside('transfer-amount', CENTS)
    await type('[data-test="transfer-amount"]', '-5')
    await put('[data-test="transfer-date"]', '2200-01-01')
    await s.$('[data-test="transfer-submit"]').click()
    await refusedBeside('transfer-amount', 'Enter an amount greater than 0.')
    await refusedBeside('transfer-date', YEARS)
    await s.shootBoth('form-transfer-refused')
    await s.$('[data-test="transfer-dialog"]').$('button=Cancel').click()
    await s.gone('[data-test="transfer-dialog"]')
    const transfers = (await s.op('get_transactions', { filter: {} })).filter((t) => t.transaction_type === 'transfer')
    assert.equal(transfers.length, 0)
  })
})

describe('Create Budget', () => {
  it('marks what it needs, says why beside each field, and stores no blank name', async () => {
    await s.open('/budgets', 'Budgets')
    await s.$('[data-test="create-open"]').click()
    await formIsOwn('create-budget-dialog')
    await s.$('[data-test="create-submit"]').click()
    await refusedBeside('create-category', 'Choose a category.')
    await refusedBeside('create-name', BLANK_NAME)
    await refusedBeside('create-amount', 'Enter an amount.')
    await s.shootBoth('form-create-budget-required')
    await s.$('[data-test="create-category"]').selectByVisibleText('Groceries')
    await noSentence('create-category')
    await type('[data-test="create-name"]', '   ')
    await type('[data-test="create-amount"]', '12345678901234567890')
    await put('[data-test="create-start"]', '9999-12-31')
    await s.$('[data-test="create-submit"]').click()
    await refusedBeside('create-name', BLANK_NAME)
    await refusedBeside('create-amount', RANGE)
    await refusedBeside('create-start', YEARS)
    // The amount's sentence goes as soon as it is mended, not at the next press.
    await type('[data-test="create-amount"]', '0')
    await noSentence('create-amount')
    await put('[data-test="create-name"]', LONG)
    await put('[data-test="create-start"]', thisMonth(1))
    await s.$('[data-test="create-submit"]').click()
    await s.$('[data-test="form-error"]').waitForExist({ timeout: 5000 })
    assert.match(await s.text('[data-test="form-error"]'), TOO_LONG)
    await s.shootBoth('form-create-budget-core-refusal')
    await type('[data-test="create-name"]', 'Nothing for groceries')
    await s.$('[data-test="create-submit"]').click()
    await s.gone('[data-test="create-budget-dialog"]')
    assert.deepEqual(
      (await s.op('get_budgets')).map((b) => b.name),
      ['Nothing for groceries'],
    )
  })

  it('a budget of $0 with spending says one thing: over, with nothing budgeted', async () => {
    const groceries = (await s.op('get_categories')).find((c) => c.name === 'Groceries')
    await s.op('create_transaction', {
      request: {
        account_id: checking.id,
        transaction_type: 'expense',
        amount: '31.45',
        date: thisMonth(5),
        description: 'Corner shop',
        category_id: groceries.id,
      },
    })
    await s.open('/goals', 'Savings Goals')
    await s.open('/budgets', 'Budgets')
    const card = await browser.$('[data-test="budget-card"][data-name="Nothing for groceries"]')
    await card.waitForExist({ timeout: 5000 })
    await browser.waitUntil(async () => (await card.$('[data-test="budget-used"]').getText()) === 'Nothing budgeted', {
      timeout: 5000,
      timeoutMsg: 'the $0 budget does not say nothing was budgeted',
    })
    assert.equal((await card.$('[data-test="budget-remaining"]').getText()).replace(/\s+/g, ' '), 'Over by $31.45')
    assert.match(await card.$('[data-test="budget-bar"]').getAttribute('style'), /width: 100%/)
    await s.shootBoth('form-budget-zero-over')
  })
})

describe('Create Goal and its contribution', () => {
  it('refuses a blank name, a date no budget means and a name too long, and stores none of them', async () => {
    await s.open('/goals', 'Savings Goals')
    await s.$('[data-test="create-open"]').click()
    await formIsOwn('create-goal-dialog')
    await type('[data-test="create-name"]', '   ')
    await type('[data-test="create-target"]', '19.999')
    await put('[data-test="create-date"]', '9999-12-31')
    await s.$('[data-test="create-submit"]').click()
    await refusedBeside('create-name', BLANK_NAME)
    await refusedBeside('create-target', CENTS)
    await refusedBeside('create-date', YEARS)
    await s.shootBoth('form-create-goal-refused')
    await put('[data-test="create-name"]', LONG)
    await type('[data-test="create-target"]', '1000')
    await put('[data-test="create-date"]', '')
    await s.$('[data-test="create-submit"]').click()
    await s.$('[data-test="form-error"]').waitForExist({ timeout: 5000 })
    assert.match(await s.text('[data-test="form-error"]'), TOO_LONG)
    await type('[data-test="create-name"]', 'Trip')
    await s.$('[data-test="create-submit"]').click()
    await s.gone('[data-test="create-goal-dialog"]')
    const goals = await s.op('get_goals')
    assert.deepEqual(
      goals.map((g) => [g.name, g.target_date ?? null]),
      [['Trip', null]],
    )
  })

  it('a contribution of 1.005 is refused with the same words as every amount', async () => {
    await s.$('[data-test="goal-contribute"]').click()
    await type('[data-test="contribution-amount"]', '1.005')
    await s.$('[data-test="contribution-submit"]').click()
    await refusedBeside('contribution-amount', CENTS)
    await s.shootBoth('form-contribution-refused')
    await type('[data-test="contribution-amount"]', '1.50')
    await noSentence('contribution-amount')
    await s.$('[data-test="contribution-submit"]').click()
    await s.gone('[data-test="contribution-dialog"]')
    assert.equal((await s.op('get_goals'))[0].current_amount, '1.50')
  })
})

describe('Add Category', () => {
  it("shows the core's sentence in the form instead of a fixed message box", async () => {
    await s.open('/categories', 'Categories')
    await s.$('[data-test="add-open"]').click()
    await formIsOwn('add-category-dialog')
    await put('[data-test="add-name"]', LONG)
    await s.$('[data-test="add-submit"]').click()
    await s.$('[data-test="form-error"]').waitForExist({ timeout: 5000 })
    assert.match(await s.text('[data-test="form-error"]'), TOO_LONG)
    await s.shootBoth('form-add-category-core-refusal')
    await s.$('[data-test="modal-close"]').click()
    await s.gone('[data-test="add-category-dialog"]')
  })
})
