// Settings, the bank-data client and About, driven through the real window.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { BRIDGE_HOST, startBridgeStub } from './bridgeStub.mjs'
import { answerNextDialog, cancelNextDialog, dialogLog, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

let profile
let app
let browser
let s
let bridge

const POSTED = Math.floor(Date.UTC(2026, 0, 15, 12) / 1000)
const bridgeSet = {
  errors: [],
  accounts: [
    {
      id: 'ACT-1',
      name: 'Bridge Checking',
      org: { name: 'First Test Bank' },
      transactions: [
        {
          id: 'T-1',
          posted: POSTED,
          amount: '-45.678',
          description: 'Corner Coffee',
          payee: 'Corner Coffee',
          memo: '',
          pending: false,
        },
        {
          id: 'T-2',
          posted: POSTED,
          amount: '1200.00',
          description: 'Payroll',
          payee: 'Employer',
          memo: 'January',
          pending: false,
        },
        {
          id: 'T-3',
          posted: POSTED,
          amount: '-9.99',
          description: 'Pending Stream',
          payee: 'Stream',
          memo: '',
          pending: true,
        },
      ],
    },
  ],
}
const ACCESS_URL = `https://demo:s3cret-pass@${BRIDGE_HOST}/simplefin`
// What the bridge answers once signed in; a test may swap it for a while.
let bridgeReply = bridgeSet

before(async () => {
  profile = tempProfile()
  mkdirSync(profile.root, { recursive: true })
  bridge = await startBridgeStub(profile.root, (req) => {
    const good = `Basic ${Buffer.from('demo:s3cret-pass').toString('base64')}`
    if (req.headers.authorization !== good) return { status: 401, body: {} }
    if (req.url !== '/simplefin/accounts') return { status: 404, body: {} }
    return { status: 200, body: bridgeReply }
  })
  app = await startApp(profile, bridge.env)
  browser = app.browser
  s = screens(browser)
  await enter(browser)
})
after(async () => {
  await app?.stop()
  await bridge?.close()
  profile?.remove()
})

describe('About', () => {
  it('shows the database path and the transaction count', async () => {
    const acc = await s.op('create_account', {
      request: { name: 'Everyday', account_type: 'checking', starting_balance: '100' },
    })
    for (let i = 0; i < 3; i++)
      await s.op('create_transaction', {
        request: {
          account_id: acc.id,
          transaction_type: 'expense',
          amount: '1.00',
          date: '2026-01-02',
          description: `Seed ${i}`,
        },
      })
    await s.open('/about', 'About')
    await s.shown('[data-test="about-db-path"]', path.join(profile.data, 'vornkettle.db'))
    await s.shown('[data-test="about-tx-count"]', '3')
    assert.equal(await s.text('[data-test="about-version"]'), 'Version 1.1.0')
    const features = await s.text('[data-test="about-features"]')
    assert.doesNotMatch(features, /ncrypt/)
    await s.shootBoth('about')
  })
})

describe('Settings', () => {
  it('switches the theme at once and keeps it over a reload without saving', async () => {
    await s.open('/settings', 'Settings')
    await s.$('[data-test="settings-theme"]').selectByAttribute('value', 'dark')
    assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), true)
    await browser.refresh()
    await s.$('h1=Settings').waitForExist({ timeout: 15000 })
    assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), true)
    await s.$('[data-test="settings-theme"]').selectByAttribute('value', 'light')
    assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), false)
  })

  it('the password lock refuses short passwords, and enables, locks and unlocks', async () => {
    assert.equal(await s.text('[data-test="lock-badge"]'), 'Disabled')
    assert.match(await s.text('[data-test="lock-honest"]'), /not encrypted/)
    await s.$('[data-test="lock-password"]').setValue('Short1a')
    await s.$('[data-test="lock-confirm"]').setValue('Short1a')
    await s.$('[data-test="lock-enable"]').click()
    await s.shown('[data-test="lock-error"]', 'Password must be at least 8 characters.')
    assert.equal((await s.local('get_encryption_status')).enabled, false)
    await s.$('[data-test="lock-password"]').setValue('Password1')
    await s.$('[data-test="lock-confirm"]').setValue('Password1')
    await s.$('[data-test="lock-enable"]').click()
    await s.shown('[data-test="lock-success"]', 'Password lock enabled successfully!')
    await s.shown('[data-test="lock-badge"]', 'Unlocked')
    await s.$('[data-test="lock-now"]').click()
    await s.shown('[data-test="lock-badge"]', 'Locked')
    await s.$('[data-test="lock-password"]').setValue('Wrong1234')
    await s.$('[data-test="lock-unlock"]').click()
    await s.shown('[data-test="lock-error"]', 'Invalid password. Please try again.')
    await s.$('[data-test="lock-password"]').setValue('Password1')
    await s.$('[data-test="lock-unlock"]').click()
    await s.shown('[data-test="lock-badge"]', 'Unlocked')
  })

  it('exports a backup through the save dialog and restores it through the open dialog', async () => {
    await s.shown('[data-test="backup-reminder"] p', 'You have never backed up your data!')
    assert.equal(await s.text('[data-test="backup-last"]'), 'Never')
    // A cancelled dialog sends nothing and shows nothing.
    cancelNextDialog(app)
    await s.$('[data-test="backup-export"]').click()
    await browser.waitUntil(() => dialogLog(app).length >= 1, { timeout: 10000 })
    assert.equal(await s.$('[data-test="backup-success"]').isExisting(), false)
    assert.equal(await s.$('[data-test="backup-error"]').isExisting(), false)

    const target = path.join(profile.home, 'my-backup.json')
    answerNextDialog(app, target)
    await s.$('[data-test="backup-export"]').click()
    await s.shown('[data-test="backup-success"]', 'Backup exported successfully! 1 accounts, 3 transactions.')
    assert.ok(existsSync(target))
    assert.equal(statSync(target).mode & 0o777, 0o600)
    const asked = dialogLog(app).at(-1)
    assert.equal(asked.title, 'Export Backup')
    assert.match(path.basename(asked.defaultPath ?? asked.currentName), /^vornkettle_backup_\d{8}_\d{6}\.json$/)
    assert.notEqual(await s.text('[data-test="backup-last"]'), 'Never')
    assert.equal(await s.$('[data-test="backup-reminder"]').isExisting(), false)

    // One transaction deleted after the backup comes back with the restore.
    const [first] = await s.op('get_transactions', { filter: {} })
    await s.op('delete_transaction', { id: first.id })
    answerNextDialog(app, target)
    await s.$('[data-test="backup-import"]').click()
    const question = await s.alertText(false)
    assert.match(
      question,
      /^This backup contains:\n- 1 accounts\n- 3 transactions\n- \d+ categories\n\nCreated: .+\n\nDo you want to import this backup\?$/,
    )
    assert.equal((await s.op('get_transactions', { filter: {} })).length, 2, 'answering no restores nothing')
    answerNextDialog(app, target)
    await s.$('[data-test="backup-import"]').click()
    await s.alertText(true)
    await s.shown('[data-test="backup-success"]', 'Backup imported successfully! 1 accounts, 3 transactions restored.')
    assert.equal((await s.op('get_transactions', { filter: {} })).length, 3)
    assert.equal(dialogLog(app).at(-1).title, 'Import Backup')
    await s.shootBoth('settings')
  })

  it('a restore that had to repair records says so beside its success, and one that lost a record fails', async () => {
    // The backup as an older program could have written it: a new account
    // with a name of 2,000 characters and twelve transactions on it, each
    // described at length: thirteen texts over their limits.
    const doc = JSON.parse(readFileSync(path.join(profile.home, 'my-backup.json'), 'utf8'))
    const account = { ...doc.accounts[0], id: 'acct-old-program', name: 'N'.repeat(2000) }
    const rows = Array.from({ length: 12 }, (_, i) => ({
      ...doc.transactions[0],
      id: `old-row-${i}`,
      account_id: account.id,
      description: `Row ${i} `.padEnd(600, 'x'),
    }))
    const repaired = path.join(profile.home, 'older-backup.json')
    writeFileSync(repaired, JSON.stringify({ ...doc, accounts: [account], transactions: rows }, null, 2))
    answerNextDialog(app, repaired)
    await s.$('[data-test="backup-import"]').click()
    await s.alertText(true)
    await s.shown('[data-test="backup-success"]', 'Backup imported successfully! 1 accounts, 3 transactions restored.')
    assert.equal(await s.$('[data-test="backup-error"]').isExisting(), false)
    await s.shown('[data-test="backup-changes-heading"]', 'Restored with 13 changes:')
    const shown = await browser.$$('[data-test="backup-change"]')
    assert.equal(shown.length, 5)
    assert.equal(
      await shown[0].getText(),
      `Account '${'N'.repeat(100)}\u2026' (item 1 of accounts): restored with its account name cut to 500 characters`,
    )
    assert.match(
      await shown[1].getText(),
      /^Transaction 'Row 0 x+\u2026' \(item 1 of transactions\): restored with its description cut to 500 characters$/,
    )
    assert.equal(await s.text('[data-test="backup-changes-more"] summary'), 'Show 8 more')
    await s.$('[data-test="backup-changes-more"] summary').click()
    assert.equal((await browser.$$('[data-test="backup-change-more"]')).length, 8)
    const stored = await s.op('get_account', { id: account.id })
    assert.equal(stored.name, 'N'.repeat(500))
    assert.equal((await s.op('get_transactions', { filter: { account_ids: [account.id] } })).length, 12)
    await s.shootBoth('settings-restore-changes')

    // A record that cannot be placed at all is lost: that is a failure.
    const lost = path.join(profile.home, 'lost-backup.json')
    const orphan = { ...doc.transactions[0], id: 'orphan-row', account_id: 'no-such-account' }
    writeFileSync(lost, JSON.stringify({ ...doc, transactions: [orphan] }, null, 2))
    answerNextDialog(app, lost)
    await s.$('[data-test="backup-import"]').click()
    await s.alertText(true)
    await s.shown('[data-test="backup-error"]', 'Failed to import backup. Please check the file format.')
    assert.equal(await s.$('[data-test="backup-changes"]').isExisting(), false)
    assert.equal(await s.$('[data-test="backup-success"]').isExisting(), false)
  })
})

describe('Bank Sync', () => {
  it('refuses an access URL without a user name and sends nothing', async () => {
    await s.$('[data-test="bank-url"]').setValue(`https://${BRIDGE_HOST}/simplefin`)
    await s.$('[data-test="bank-connect"]').click()
    await s.shown('[data-test="bank-error"]', 'Invalid SimpleFIN access URL. Please check the URL and try again.')
    assert.equal(bridge.requests.length, 0)
  })

  it('a wrong password is reported with the status message', async () => {
    await s.$('[data-test="bank-url"]').setValue(`https://demo:wrong@${BRIDGE_HOST}/simplefin/`)
    await s.$('[data-test="bank-connect"]').click()
    await s.shown(
      '[data-test="bank-error"]',
      'SimpleFIN authentication failed. Your access URL may have expired. Please get a new one from https://beta-bridge.simplefin.org.',
    )
    assert.equal(await s.local('get_setting', { key: 'simplefin_config' }), null, 'a failed test stores nothing')
  })

  it('connects, maps, imports, skips the pending row, and skips everything on the second sync', async () => {
    await s.$('[data-test="bank-url"]').setValue(ACCESS_URL)
    await s.$('[data-test="bank-connect"]').click()
    await s.shown('[data-test="bank-success"]', 'Connected successfully! Found 1 account(s).', 20000)
    // The keychain is switched off in tests: the user is told it lasts the run.
    assert.match(await s.text('[data-test="bank-notice"]'), /only until vornKettle closes/)
    const row = await s.local('get_setting', { key: 'simplefin_config' })
    assert.equal(JSON.parse(row).accessUrl, 'keychain')
    assert.doesNotMatch(row, /s3cret/)
    assert.equal(bridge.requests.at(-1).url, '/simplefin/accounts')
    assert.equal(bridge.requests.at(-1).headers.accept, 'application/json')

    await s.$('[data-test="bank-mapping"]').waitForExist()
    await s.shootBoth('settings-bank-mapping')
    const everyday = (await s.op('get_accounts')).find((a) => a.name === 'Everyday')
    await s.$('[data-test="bank-mapping-select"]').selectByAttribute('value', everyday.id)
    await s.$('[data-test="bank-save-sync"]').click()
    await s.shown('[data-test="bank-success"]', 'Sync complete! Imported 2 transactions, skipped 1 duplicates.', 20000)
    const imported = (await s.op('get_transactions', { filter: { account_ids: [everyday.id] } })).filter((t) =>
      /SimpleFIN/.test(t.notes ?? ''),
    )
    const coffee = imported.find((t) => t.description === 'Corner Coffee')
    assert.deepEqual(
      [coffee.transaction_type, coffee.amount, coffee.date, coffee.notes, coffee.status],
      ['expense', '45.68', '2026-01-15', '[SimpleFIN Import] [ID:simplefin:T-1]', 'cleared'],
    )
    assert.equal(imported.length, 2)
    assert.notEqual(await s.text('[data-test="bank-last-sync"]'), 'Never')

    await s.$('[data-test="bank-sync-now"]').click()
    await s.shown('[data-test="bank-success"]', 'Sync complete! Imported 0 transactions, skipped 3 duplicates.', 20000)
    assert.match(await s.text('[data-test="bank-result"]'), /0 imported, 3 duplicates skipped/)
    await s.shootBoth('settings-bank-connected')
  })

  it('skips and counts unreadable amounts, and a malformed reply gets the failure sentence', async () => {
    const everyday = (await s.op('get_accounts')).find((a) => a.name === 'Everyday')
    const before = (await s.op('get_transactions', { filter: { account_ids: [everyday.id] } })).length
    const account = bridgeSet.accounts[0]
    bridgeReply = {
      errors: [],
      accounts: [
        {
          ...account,
          transactions: [
            ...account.transactions,
            {
              id: 'T-4',
              posted: POSTED,
              amount: 'n/a',
              description: 'Unreadable Shop',
              payee: '',
              memo: '',
              pending: false,
            },
            {
              id: 'T-5',
              posted: POSTED,
              amount: null,
              description: 'Null Amount',
              payee: '',
              memo: '',
              pending: false,
            },
          ],
        },
      ],
    }
    try {
      await s.$('[data-test="bank-sync-now"]').click()
      await s.shown('[data-test="bank-error"]', 'Sync completed with 1 error(s). Imported 0, skipped 3.', 20000)
      assert.match(await s.text('[data-test="bank-result"]'), /2 transactions could not be read and were skipped\./)
      assert.equal(
        (await s.op('get_transactions', { filter: { account_ids: [everyday.id] } })).length,
        before,
        'nothing booked',
      )
      await s.shootBoth('settings-bank-unreadable')

      bridgeReply = { accounts: { 'ACT-1': account } }
      await s.$('[data-test="bank-sync-now"]').click()
      await s.shown('[data-test="bank-error"]', 'Sync completed with 1 error(s). Imported 0, skipped 0.', 20000)
      assert.match(await s.text('[data-test="bank-result"]'), /Failed to fetch from SimpleFIN/)
      assert.doesNotMatch(await s.text('[data-test="bank-sync"]'), /TypeError|is not iterable|undefined/)
      await s.shootBoth('settings-bank-malformed')
    } finally {
      bridgeReply = bridgeSet
    }
  })

  it('a memo the client lengthens past the notes limit is cut to fit, booked once and skipped after', async () => {
    const everyday = (await s.op('get_accounts')).find((a) => a.name === 'Everyday')
    const account = bridgeSet.accounts[0]
    const memo = 'm'.repeat(9990)
    bridgeReply = {
      errors: [],
      accounts: [
        {
          ...account,
          transactions: [
            {
              id: 'T-6',
              posted: POSTED,
              amount: '-3.00',
              description: 'Long Memo Shop',
              payee: '',
              memo,
              pending: false,
            },
          ],
        },
      ],
    }
    try {
      await s.$('[data-test="bank-sync-now"]').click()
      await s.shown(
        '[data-test="bank-success"]',
        'Sync complete! Imported 1 transactions, skipped 0 duplicates.',
        20000,
      )
      const [booked] = (await s.op('get_transactions', { filter: { account_ids: [everyday.id] } })).filter(
        (t) => t.description === 'Long Memo Shop',
      )
      assert.equal([...booked.notes].length, 10000)
      assert.ok(booked.notes.startsWith('[SimpleFIN] mmm'))
      assert.ok(booked.notes.endsWith('m [ID:simplefin:T-6]'))
      await s.shootBoth('settings-bank-long-memo')
      await s.$('[data-test="bank-sync-now"]').click()
      await s.shown(
        '[data-test="bank-success"]',
        'Sync complete! Imported 0 transactions, skipped 1 duplicates.',
        20000,
      )
      await s.op('delete_transaction', { id: booked.id }) // the next test counts the others
    } finally {
      bridgeReply = bridgeSet
    }
  })

  it('disconnects and keeps the imported transactions', async () => {
    await s.$('[data-test="bank-disconnect"]').click()
    assert.equal(
      await s.alertText(true),
      'Are you sure you want to disconnect SimpleFIN? Your imported transactions will remain.',
    )
    await s.shown('[data-test="bank-success"]', 'SimpleFIN disconnected.')
    assert.equal(await s.local('get_setting', { key: 'simplefin_config' }), null)
    assert.equal(await s.local('get_bank_access_url'), null)
    assert.equal(
      (await s.op('get_transactions', { filter: {} })).filter((t) => /SimpleFIN/.test(t.notes ?? '')).length,
      2,
    )
  })

  it('a URL an earlier version stored in the clear is moved to the keychain and the row rewritten', async () => {
    const earlier = {
      accessUrl: ACCESS_URL,
      lastSync: null,
      autoSync: false,
      syncInterval: 'manual',
      accountMappings: [],
    }
    await s.local('set_setting', { key: 'simplefin_config', value: JSON.stringify(earlier) })
    await browser.refresh()
    await s.$('[data-test="bank-mapped"]').waitForExist({ timeout: 15000 })
    const row = () => s.local('get_setting', { key: 'simplefin_config' })
    await browser.waitUntil(async () => JSON.parse(await row()).accessUrl === 'keychain', {
      timeout: 10000,
      timeoutMsg: 'the row still holds the URL',
    })
    assert.doesNotMatch(await row(), /s3cret/)
    assert.equal(await s.local('get_bank_access_url'), ACCESS_URL)
    assert.doesNotMatch(await browser.execute(() => document.body.innerText), /s3cret/)
  })
})
