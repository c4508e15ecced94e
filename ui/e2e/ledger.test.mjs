// The ledger screens driven through the real window over a budget seeded
// through the real core.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { answerNextDialog, dialogLog, invokeInPage, screenshot, startApp, tempProfile } from './harness.mjs'
import { enter, screens, waitGone } from './screens.mjs'

const SHOTS = process.env.VK_SCREENSHOTS ?? path.resolve(import.meta.dirname, '../../build/e2e-screenshots')

let profile
let app
let browser

// Runs one boundary operation through the window's bridge and returns its value.
async function op(command, args = null) {
  const reply = await invokeInPage(browser, 'boundary_invoke', { command, args })
  assert.equal(reply.ok, true, `${command} failed: ${JSON.stringify(reply.error)}`)
  assert.equal(reply.value.status, 'ok', `${command} refused: ${reply.value.sentence}`)
  return reply.value.value
}

const today = () => {
  const d = new Date()
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

const $ = (sel) => browser.$(sel)
const $$ = (sel) => browser.$$(sel)
const text = async (sel) => (await $(sel)).getText()

// Empties a field the way typing would, so the page hears an input event.
async function clear(sel) {
  await browser.execute((s) => {
    const el = document.querySelector(s)
    el.value = ''
    el.dispatchEvent(new Event('input', { bubbles: true }))
  }, sel)
}

// Waits out a fade-in: hidden text reads as empty.
async function shown(sel, expected) {
  await browser.waitUntil(async () => (await $(sel).isExisting()) && (await text(sel)) === expected, {
    timeout: 5000,
    timeoutMsg: `${sel} never read ${JSON.stringify(expected)} (last: ${JSON.stringify(await text(sel).catch(() => null))})`,
  })
}

async function idle() {
  await browser.waitUntil(async () => !(await $('[data-test="busy-overlay"]').isExisting()), {
    timeout: 15000,
    timeoutMsg: 'still loading',
  })
}

async function open(route, heading) {
  await $(`a[href="${route}"]`).click()
  await $(`h1=${heading}`).waitForExist({ timeout: 10000 })
  await idle()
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
    { timeout: 5000, timeoutMsg: 'no message box' },
  )
  const t = await browser.getAlertText()
  await browser.acceptAlert()
  return t
}

async function rowDescriptions() {
  const rows = await $$('[data-test="row-description"]')
  const out = []
  for (const r of rows) out.push(await r.getText())
  return out
}

async function account(name) {
  return (await op('get_accounts')).find((a) => a.name === name)
}

async function card(name) {
  const cards = await $$('[data-test="account-card"]')
  for (const c of cards) if ((await c.$('[data-test="account-name"]').getText()) === name) return c
  throw new Error(`no card for ${name}`)
}

async function shoot(name) {
  const theme = await browser.execute(() => (document.documentElement.classList.contains('dark') ? 'dark' : 'light'))
  const visible = await browser.execute(() => document.body.innerText.trim().length)
  assert.ok(visible > 40, `${name} (${theme}) shows a blank page`)
  const png = await screenshot(browser)
  // A uniform window compresses to a few kilobytes.
  assert.ok(png.length > 20000, `${name} (${theme}) screenshot looks blank (${png.length} bytes)`)
  mkdirSync(SHOTS, { recursive: true })
  writeFileSync(path.join(SHOTS, `${name}-${theme}.png`), png)
}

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

describe('Accounts', () => {
  it("adds accounts and sums the net worth with each balance's own sign", async () => {
    await open('/accounts', 'Accounts')
    assert.equal(await text('[data-test="no-accounts"] p'), 'No accounts yet')
    for (const [name, type, balance] of [
      ['Main Checking', 'checking', '1000'],
      ['Visa', 'credit_card', '-200'],
    ]) {
      await $('[data-test="add-account-open"]').click()
      await $('[data-test="add-name"]').setValue(name)
      await $('[data-test="add-type"]').selectByAttribute('value', type)
      if (type === 'credit_card') assert.match(await text('[data-test="owed-hint"]'), /negative balance/)
      await $('[data-test="add-balance"]').setValue(balance)
      await $('[data-test="add-account-submit"]').click()
      await waitGone(browser, '[data-test="add-account-dialog"]', 5000)
    }
    assert.equal(await text('[data-test="net-worth-total"]'), '$800.00')
    assert.equal(await text('[data-test="net-worth-count"]'), 'Across 2 accounts')
    assert.equal(await text('[data-test="net-worth-liabilities"]'), 'Liabilities: -$200.00')
    const visa = await account('Visa')
    assert.equal(visa.starting_balance, '-200')
    assert.equal('institution' in visa && visa.institution !== null, false)
  })

  it('an edited current balance lands as a moved starting balance', async () => {
    await (await card('Main Checking')).$('[data-test="account-edit"]').click()
    const save = $('[data-test="edit-save"]')
    await browser.waitUntil(() => save.isEnabled(), { timeout: 5000, timeoutMsg: 'the hold was not taken' })
    await $('[data-test="edit-balance"]').setValue('1250.50')
    await save.click()
    await waitGone(browser, '[data-test="edit-account-dialog"]', 5000)
    assert.equal(await (await card('Main Checking')).$('[data-test="account-balance"]').getText(), '$1,250.50')
    const main = await account('Main Checking')
    assert.equal(main.balance, '1250.50')
    assert.equal(main.starting_balance, '1250.50')
  })

  it('a save from an out-of-date version offers both choices, and "Load their version" loads it', async () => {
    await (await card('Visa')).$('[data-test="account-edit"]').click()
    const save = $('[data-test="edit-save"]')
    await browser.waitUntil(() => save.isEnabled(), { timeout: 5000 })
    const visa = await account('Visa')
    await op('update_account', { request: { id: visa.id, name: 'Visa Gold' }, expected_row_version: visa.row_version })
    await $('[data-test="edit-institution"]').setValue('First Bank')
    // The core gave the hold back on its own write; retake it before saving.
    await browser.waitUntil(
      async () => {
        if (await save.isEnabled()) return true
        if (await $('[data-test="hold-retry"]').isExisting()) await $('[data-test="hold-retry"]').click()
        return false
      },
      { timeout: 25000 },
    )
    await save.click()
    await $('[data-test="save-refusal"]').waitForExist({ timeout: 5000 })
    assert.match(
      await text('[data-test="save-refusal"]'),
      /This account was changed by someone else while you were editing it/,
    )
    assert.equal(await text('[data-test="keep-mine"]'), 'Keep my edits')
    await shoot('accounts-stale-save')
    await $('[data-test="load-latest"]').click()
    await waitGone(browser, '[data-test="save-refusal"]', 5000)
    assert.equal(await $('[data-test="edit-name"]').getValue(), 'Visa Gold')
    await $('[data-test="modal-close"]').click()
  })

  it('a transfer to the same account is refused with its message', async () => {
    await $('[data-test="transfer-open"]').click()
    const second = (await op('get_accounts'))[1]
    await $('[data-test="transfer-from"]').selectByAttribute('value', second.id)
    await $('[data-test="transfer-amount"]').setValue('25')
    await $('[data-test="transfer-submit"]').click()
    assert.equal(await alertText(), 'Cannot transfer to the same account.')
    assert.equal(await $('[data-test="transfer-dialog"]').isExisting(), true)
    await $('[data-test="modal-close"]').click()
  })

  it('reconciles an account: 1,000.00 less a cleared 100.00 opens balanced at 900.00', async () => {
    const rec = await op('create_account', {
      request: { name: 'Reconcile Me', account_type: 'savings', balance: '1000.00' },
    })
    const t = await op('create_transaction', {
      request: {
        account_id: rec.id,
        transaction_type: 'expense',
        amount: '100.00',
        date: today(),
        description: 'Groceries run',
        status: 'cleared',
      },
    })
    await open('/transactions', 'Transactions')
    await open('/accounts', 'Accounts')
    await (await card('Reconcile Me')).$('[data-test="account-reconcile"]').click()
    await $('[data-test="reconcile-dialog"]').waitForExist({ timeout: 5000 })
    await idle()
    assert.equal(await $('[data-test="statement-balance"]').getValue(), '900.00')
    assert.equal(await text('[data-test="cleared-balance"]'), '$900.00')
    assert.equal(await text('[data-test="difference"]'), '$0.00')
    assert.equal(await text('[data-test="reconcile-finish"]'), 'Finish Reconciliation')
    assert.equal(await text('[data-test="unreconciled-heading"]'), 'Unreconciled Transactions (1)')
    await $('[data-test="reconcile-finish"]').click()
    await waitGone(browser, '[data-test="reconcile-dialog"]', 5000)
    assert.equal((await op('get_transaction', { id: t.id })).status, 'reconciled')
  })
})

describe('Transactions', () => {
  let checking
  let category

  before(async () => {
    checking = await account('Main Checking')
    category = (await op('get_categories')).find((c) => c.category_type === 'expense')
    await op('create_transaction', {
      request: {
        account_id: checking.id,
        transaction_type: 'expense',
        amount: '42.00',
        date: '2026-01-05',
        description: 'Invoice 7731',
        payee: 'Acme Corp',
      },
    })
    for (let i = 1; i <= 60; i++) {
      await op('create_transaction', {
        request: {
          account_id: checking.id,
          transaction_type: 'expense',
          amount: '1.00',
          date: `2025-06-${String((i % 28) + 1).padStart(2, '0')}`,
          description: `Coffee ${i}`,
        },
      })
    }
    await open('/transactions', 'Transactions')
  })

  it('lists newest first, pages and filters ("ACME" finds payee "Acme Corp")', async () => {
    assert.equal(await text('[data-test="total-count"]'), '62')
    assert.equal(await text('[data-test="showing"]'), 'Showing 1 - 50 of 62 transactions')
    assert.equal((await rowDescriptions())[0], 'Groceries run')
    await $$('[data-test="page-button"]')[1].click()
    assert.equal(await text('[data-test="showing"]'), 'Showing 51 - 62 of 62 transactions')
    await $('[data-test="page-size"]').selectByAttribute('value', '25')
    assert.equal(await text('[data-test="showing"]'), 'Showing 1 - 25 of 62 transactions')
    await $('[data-test="search"]').setValue('ACME')
    assert.deepEqual(await rowDescriptions(), ['Invoice 7731'])
    assert.equal(await text('[data-test="total-expenses"]'), '$42.00')
    await clear('[data-test="search"]')
    await $('[data-test="search"]').setValue('no such thing')
    assert.match(await text('[data-test="empty-list"]'), /^No transactions found for the selected period/)
    await clear('[data-test="search"]')
    await $('[data-test="preset-this-year"]').click()
    assert.equal(
      await text('[data-test="total-count"]'),
      String((await op('get_transactions', { filter: { start_date: `${new Date().getFullYear()}-01-01` } })).length),
    )
    await $('[data-test="preset-all"]').click()
  })

  it('adds an "Uncategorized" transaction without a category and deletes it', async () => {
    await $('[data-test="add-open"]').click()
    await $('[data-test="add-amount"]').setValue('12.34')
    await $('[data-test="add-description"]').setValue('Bus ticket')
    await $('[data-test="add-category"]').selectByVisibleText('Uncategorized')
    await $('[data-test="add-submit"]').click()
    await waitGone(browser, '[data-test="add-dialog"]', 5000)
    await idle()
    assert.equal((await rowDescriptions())[0], 'Bus ticket')
    const stored = (await op('get_transactions', { filter: {} })).find((t) => t.description === 'Bus ticket')
    assert.ok(stored)
    assert.equal(stored.category_id ?? null, null)

    await $(`[data-id="${stored.id}"] [data-test="row-delete"]`).click()
    await shown(
      '[data-test="confirm-message"]',
      "Are you sure you want to delete 'Bus ticket'? This action cannot be undone.",
    )
    await $('[data-test="confirm-ok"]').click()
    await waitGone(browser, '[data-test="confirm-dialog"]', 5000)
    await waitGone(browser, `[data-id="${stored.id}"]`, 5000)
    assert.equal(
      (await op('get_transactions', { filter: {} })).some((t) => t.id === stored.id),
      false,
    )
  })

  it('deleting one half of a transfer takes both halves off the list and the count', async () => {
    const visa = (await op('get_accounts')).find((a) => a.id !== checking.id && a.account_type === 'credit_card')
    const made = await op('create_transfer', {
      request: {
        from_account_id: checking.id,
        to_account_id: visa.id,
        amount: '30.00',
        date: '2026-01-06',
        description: 'Card payment',
      },
    })
    // The screen shows what it loaded on opening.
    await open('/accounts', 'Accounts')
    await open('/transactions', 'Transactions')
    const count = Number(await text('[data-test="total-count"]'))
    await $(`[data-id="${made.to_transaction_id}"]`).waitForExist({ timeout: 5000 })

    await $(`[data-id="${made.from_transaction_id}"] [data-test="row-delete"]`).click()
    await $('[data-test="confirm-ok"]').click()
    await waitGone(browser, '[data-test="confirm-dialog"]', 5000)
    await waitGone(browser, `[data-id="${made.from_transaction_id}"]`, 5000)
    await idle()
    assert.equal(await $(`[data-id="${made.to_transaction_id}"]`).isExisting(), false)
    assert.equal(await text('[data-test="total-count"]'), String(count - 2))
    // The focus is on the row that took the deleted one's place.
    assert.equal(await browser.execute(() => document.activeElement?.getAttribute('data-test')), 'row-delete')
    const stored = await op('get_transactions', { filter: {} })
    assert.equal(stored.length, count - 2)
    assert.equal(
      stored.some((t) => t.transfer_pair_id === made.transfer_pair_id),
      false,
    )
    await screens(browser).shootBoth('transactions-transfer-deleted')
  })

  it('a split and an unsplit keep the account balance right', async () => {
    const balance = async () => (await account('Main Checking')).balance
    const before = await balance()
    const acme = (await op('get_transactions', { filter: {} })).find((t) => t.description === 'Invoice 7731')
    await $(`[data-id="${acme.id}"] [data-test="row-split"]`).click()
    await $('[data-test="split-add"]').click()
    await $('[data-test="split-distribute"]').click()
    assert.equal(await text('[data-test="split-balance"]'), '✓ Balanced')
    await shoot('transactions-split')
    await $('[data-test="split-save"]').click()
    await waitGone(browser, '[data-test="split-dialog"]', 10000)
    await idle()
    const parts = (await op('get_transactions', { filter: {} })).filter((t) => t.parent_transaction_id === acme.id)
    assert.deepEqual(parts.map((p) => p.amount).sort(), ['14.00', '14.00', '14.00'])
    assert.equal(Number(await balance()), Number(before))
    assert.equal(await $(`[data-id="${acme.id}"] [data-test="badge-split"]`).isExisting(), true)

    await $(`[data-id="${acme.id}"] [data-test="row-unsplit"]`).click()
    assert.equal(await alertText(), 'This will remove the split and delete all split parts. Continue?')
    await browser.waitUntil(async () => !(await $(`[data-id="${acme.id}"] [data-test="badge-split"]`).isExisting()), {
      timeout: 10000,
    })
    const after = await op('get_transactions', { filter: {} })
    assert.equal(
      after.some((t) => t.parent_transaction_id === acme.id),
      false,
    )
    assert.equal(after.find((t) => t.id === acme.id).is_split, false)
    assert.equal(Number(await balance()), Number(before))
  })

  it('a transfer offers no Split and a part no Delete; the core refuses them, and a leg edit moves both', async () => {
    const savings = (await op('get_accounts')).find((a) => a.id !== checking.id)
    const balances = async () => {
      const all = await op('get_accounts')
      return [checking.id, savings.id].map((id) => all.find((a) => a.id === id).balance)
    }
    const [fromBefore, toBefore] = await balances()
    const made = await op('create_transfer', {
      request: { from_account_id: checking.id, to_account_id: savings.id, amount: '50.00', date: '2026-01-07' },
    })
    const acme = (await op('get_transactions', { filter: {} })).find((t) => t.description === 'Invoice 7731')
    await op('split_transaction', {
      id: acme.id,
      parts: [{ amount: '30.00' }, { amount: '12.00', description: 'My share' }],
    })
    await open('/accounts', 'Accounts')
    await open('/transactions', 'Transactions')
    const out = `[data-id="${made.from_transaction_id}"]`
    await $(out).waitForExist({ timeout: 5000 })
    assert.equal(await $(`${out} [data-test="row-split"]`).isExisting(), false)
    assert.equal(await $(`${out} [data-test="row-delete"]`).isExisting(), true)
    const parts = (await op('get_transactions', { filter: {} })).filter((t) => t.parent_transaction_id === acme.id)
    assert.equal(parts.length, 2)
    for (const p of parts) {
      assert.equal(await $(`[data-id="${p.id}"] [data-test="badge-part"]`).isExisting(), true)
      assert.equal(await $(`[data-id="${p.id}"] [data-test="row-delete"]`).isExisting(), false)
    }
    await screens(browser).shootBoth('transactions-transfer-and-parts')

    // What the rows do not offer, the core refuses on the window's own road.
    const refused = async (command, args) => (await invokeInPage(browser, 'boundary_invoke', { command, args })).value
    const split = await refused('split_transaction', {
      id: made.from_transaction_id,
      parts: [{ amount: '20.00' }, { amount: '30.00' }],
    })
    assert.equal(split.status, 'err')
    assert.equal(split.sentence, "A transfer can't be split: its two halves move the money between the accounts.")
    const part = await refused('delete_transaction', { id: parts[0].id })
    assert.equal(part.sentence, 'A part of a split goes with its split: use Remove split.')
    // A new amount on one leg is the transfer's new amount on both.
    await op('update_transaction', { request: { id: made.to_transaction_id, amount: '45.00' } })
    const [fromAfter, toAfter] = await balances()
    assert.equal(Number(fromAfter), Number(fromBefore) - 45)
    assert.equal(Number(toAfter), Number(toBefore) + 45)
    await op('update_transaction', { request: { id: acme.id, is_split: false } })
    await op('delete_transaction', { id: made.from_transaction_id })
    // The screen shows what it loaded on opening.
    await open('/accounts', 'Accounts')
    await open('/transactions', 'Transactions')
  })

  it('batch categorises by keyword with a live preview and keeps the rule', async () => {
    await $('[data-test="batch-open"]').click()
    await $('[data-test="batch-keyword"]').setValue('acme')
    assert.equal(await text('[data-test="batch-count"]'), 'Preview: 1 matching transaction(s)')
    await $('[data-test="batch-category"]').selectByAttribute('value', category.id)
    assert.equal(await text('[data-test="batch-apply"]'), 'Apply to 1 Transaction(s)')
    await shoot('transactions-batch')
    await $('[data-test="batch-apply"]').click()
    assert.equal(
      await alertText(),
      'Successfully categorized 1 transactions matching "acme".\n\nThis keyword has been saved and will be used to automatically categorize future imports.',
    )
    await waitGone(browser, '[data-test="batch-dialog"]', 5000)
    const acme = (await op('get_transactions', { filter: {} })).find((t) => t.description === 'Invoice 7731')
    assert.equal(acme.category_id, category.id)
    const rules = await op('get_user_category_rules')
    assert.deepEqual(
      rules.map((r) => [r.pattern, r.category_id]),
      [['acme', category.id]],
    )
    await idle()
    await $('[data-test="rules-open"]').click()
    await $('[data-test="rule-row"]').waitForExist({ timeout: 5000 })
    assert.equal(await text('[data-test="rule-row"]'), `"acme" → ${category.name}`)
    await shoot('transactions-rules')
    await $('[data-test="modal-close"]').click()
  })

  it('exports the listed transactions as CSV through the save dialog', async () => {
    await $('[data-test="search"]').setValue('ACME')
    assert.deepEqual(await rowDescriptions(), ['Invoice 7731'])
    const target = path.join(profile.root, 'transactions-export.csv')
    const asked = dialogLog(app).length
    answerNextDialog(app, target)
    await $('[data-test="export-csv"]').click()
    await browser.waitUntil(() => existsSync(target), { timeout: 10000, timeoutMsg: 'the export was not written' })
    const lines = readFileSync(target, 'utf8').split('\n')
    assert.equal(lines[0], 'Date,Description,Type,Amount,Account,Category,Payee,Notes,Is Split,Parent Transaction')
    assert.equal(lines.length, 2)
    assert.match(lines[1], /^2026-01-05,"?Invoice 7731"?,/)
    assert.equal(statSync(target).mode & 0o777, 0o600)
    assert.match(dialogLog(app)[asked].currentName, /^vornkettle-transactions.*\.csv$/)
    await clear('[data-test="search"]')
  })

  it('"No transactions to export." with nothing listed', async () => {
    await $('[data-test="search"]').setValue('nothing like this')
    await $('[data-test="export-csv"]').click()
    assert.equal(await alertText(), 'No transactions to export.')
    await clear('[data-test="search"]')
  })
})

describe('both themes', () => {
  for (const theme of ['light', 'dark']) {
    it(`renders the screens and their dialogs in the ${theme} theme`, async () => {
      await browser.execute((t) => localStorage.setItem('vornkettle-theme', t), theme)
      await browser.refresh()
      await $('[data-test="sidebar"]').waitForExist({ timeout: 15000 })
      assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), theme === 'dark')

      await open('/transactions', 'Transactions')
      await shoot('transactions')
      await $('[data-test="search"]').setValue('ACME')
      assert.deepEqual(await rowDescriptions(), ['Invoice 7731'])
      await shoot('transactions-search')
      await clear('[data-test="search"]')
      await $('[data-test="add-open"]').click()
      await shoot('transactions-add')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="row-split"]').click()
      await shoot('transactions-split-open')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="row-delete"]').click()
      await $('[data-test="confirm-dialog"]').waitForExist({ timeout: 5000 })
      await shoot('transactions-delete')
      await $('[data-test="confirm-cancel"]').click()
      await waitGone(browser, '[data-test="confirm-dialog"]', 5000)

      await open('/accounts', 'Accounts')
      await shoot('accounts')
      await $('[data-test="add-account-open"]').click()
      await shoot('accounts-add')
      await $('[data-test="modal-close"]').click()
      await (await card('Main Checking')).$('[data-test="account-edit"]').click()
      await browser.waitUntil(() => $('[data-test="edit-save"]').isEnabled(), { timeout: 5000 })
      await shoot('accounts-edit')
      await $('[data-test="modal-close"]').click()
      await $('[data-test="transfer-open"]').click()
      await shoot('accounts-transfer')
      await $('[data-test="modal-close"]').click()
      await (await card('Main Checking')).$('[data-test="account-reconcile"]').click()
      await idle()
      await shoot('accounts-reconcile')
      await $('[data-test="modal-close"]').click()
    })
  }
})
