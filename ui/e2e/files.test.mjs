import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import {
  answerNextDialog,
  answerNextDialogPaths,
  cancelNextDialog,
  dialogLog,
  invokeInPage,
  startApp,
  tempProfile,
} from './harness.mjs'

// Offers `text` as a download of the page, the way the export screens do.
async function downloadFromPage(browser, fileName, text) {
  await browser.execute(
    (name, body) => {
      const url = URL.createObjectURL(new Blob([body], { type: 'text/csv' }))
      const a = document.createElement('a')
      a.href = url
      a.download = name
      document.body.append(a)
      a.click()
      a.remove()
      setTimeout(() => URL.revokeObjectURL(url), 10000)
    },
    fileName,
    text,
  )
}

async function waitForDialogs(browser, app, count) {
  await browser.waitUntil(() => dialogLog(app).length >= count, {
    timeout: 10000,
    timeoutMsg: `expected ${count} answered dialogs, saw ${dialogLog(app).length}`,
  })
}

describe('native dialogs and downloads', () => {
  let profile
  let app
  let folder

  before(async () => {
    profile = tempProfile()
    app = await startApp(profile)
    await app.browser.$('[data-test="agreement"], [data-test="sidebar"]').waitForExist({ timeout: 10000 })
    folder = path.join(profile.home, 'exports')
    mkdirSync(folder, { recursive: true })
  })
  after(async () => {
    await app?.stop()
    profile?.remove()
  })

  it('open and save dialogs take the queued answers in order', async () => {
    const { browser } = app
    const chosen = path.join(profile.home, 'statement.csv')
    answerNextDialog(app, chosen)
    answerNextDialogPaths(app, ['/a/one.csv', '/a/two.csv'])
    cancelNextDialog(app)
    answerNextDialog(app, path.join(folder, 'backup.json'))

    const open = await invokeInPage(browser, 'plugin:dialog|open', {
      options: { title: 'Import Backup', filters: [{ name: 'JSON Backup', extensions: ['json'] }] },
    })
    assert.deepEqual(open, { ok: true, value: chosen })
    const many = await invokeInPage(browser, 'plugin:dialog|open', { options: { multiple: true } })
    assert.deepEqual(many, { ok: true, value: ['/a/one.csv', '/a/two.csv'] })
    const cancelled = await invokeInPage(browser, 'plugin:dialog|save', { options: {} })
    assert.deepEqual(cancelled, { ok: true, value: null })
    const save = await invokeInPage(browser, 'plugin:dialog|save', {
      options: { title: 'Export Backup', defaultPath: '/x/vornkettle_backup_1.json' },
    })
    assert.deepEqual(save, { ok: true, value: path.join(folder, 'backup.json') })

    const log = dialogLog(app)
    assert.deepEqual(
      log.map((d) => [d.kind, d.title, d.multiple, d.answer]),
      [
        ['open', 'Import Backup', false, [chosen]],
        ['open', '', true, ['/a/one.csv', '/a/two.csv']],
        ['save', '', false, null],
        ['save', 'Export Backup', false, [path.join(folder, 'backup.json')]],
      ],
    )
    assert.deepEqual(log[0].filters, [{ name: 'JSON Backup', extensions: ['json'] }])
    assert.equal(log[3].defaultPath, '/x/vornkettle_backup_1.json')

    // With nothing queued the dialog counts as cancelled.
    const none = await invokeInPage(browser, 'plugin:dialog|open', { options: {} })
    assert.deepEqual(none, { ok: true, value: null })
  })

  it('a download of the page is saved where the save dialog says, owner-only', async () => {
    const { browser } = app
    const target = path.join(folder, 'report.csv')
    const body = 'Date,Amount\n2026-01-02,-12.50\nZürich café,3\n'
    const before = dialogLog(app).length
    answerNextDialog(app, target)
    await downloadFromPage(browser, 'vornkettle-report-2026-01-01-to-2026-01-31.csv', body)
    await browser.waitUntil(() => existsSync(target), { timeout: 10000, timeoutMsg: 'the download was not written' })
    assert.equal(readFileSync(target, 'utf8'), body)
    assert.equal(statSync(target).mode & 0o777, 0o600)
    const asked = dialogLog(app)[before]
    assert.equal(asked.kind, 'save')
    assert.equal(asked.currentName, 'vornkettle-report-2026-01-01-to-2026-01-31.csv')
    // The page is still the interface, not the file.
    assert.match(await browser.getUrl(), /^vornkettle:\/\/localhost\//)
    // No temporary file is left beside it.
    assert.deepEqual(readdirSync(folder), ['report.csv'])
  })

  it('a cancelled save dialog writes nothing', async () => {
    const { browser } = app
    const before = dialogLog(app).length
    const listing = readdirSync(folder).sort()
    cancelNextDialog(app)
    await downloadFromPage(browser, 'vornkettle-transactions-all.csv', 'a,b\n1,2\n')
    await waitForDialogs(browser, app, before + 1)
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(dialogLog(app)[before].answer, null)
    assert.deepEqual(readdirSync(folder).sort(), listing)
    assert.equal(existsSync(path.join(profile.home, 'Downloads')), false)
  })
})

const REFUSED = 'vornKettle only reads or writes a file that you chose in its file dialog. Choose the file again.'
const MAPPING = {
  date_column: 'Date',
  description_column: 'Description',
  amount_column: 'Amount',
  date_format: '%Y-%m-%d',
  has_header: true,
  skip_rows: 0,
}

describe('the file commands take only paths the user chose', () => {
  let profile
  let app

  before(async () => {
    profile = tempProfile()
    app = await startApp(profile)
    await app.browser.$('[data-test="agreement"], [data-test="sidebar"]').waitForExist({ timeout: 10000 })
  })
  after(async () => {
    await app?.stop()
    profile?.remove()
  })

  it('refuses typed paths and touches nothing', async () => {
    const { browser } = app
    const bashrc = path.join(profile.home, '.bashrc')
    writeFileSync(bashrc, 'export PATH=$HOME/bin:$PATH\n')
    mkdirSync(path.join(profile.home, 'Downloads'), { recursive: true })
    const statement = path.join(profile.home, 'Downloads', 'bank.csv')
    writeFileSync(statement, 'Date,Description,Amount\n2026-01-02,Rent,-900.00\n')
    const autostart = path.join(profile.home, '.config/autostart/x.desktop')

    const cases = [
      ['export_backup', { path: bashrc }],
      ['export_backup', { path: autostart }],
      ['import_backup', { path: bashrc }],
      ['get_backup_info', { path: bashrc }],
      ['preview_import', { path: statement, mapping: MAPPING }],
      ['detect_import_columns', { path: statement }],
      ['import_transactions', { path: statement, accountId: 'x', mapping: MAPPING }],
    ]
    for (const [command, args] of cases) {
      const reply = await invokeInPage(browser, command, args)
      assert.deepEqual(reply, { ok: false, error: REFUSED }, command)
    }
    assert.equal(readFileSync(bashrc, 'utf8'), 'export PATH=$HOME/bin:$PATH\n')
    assert.equal(existsSync(path.join(profile.home, '.config/autostart')), false)
  })

  it('the same commands work on a path a dialog returned', async () => {
    const { browser } = app
    const folder = path.join(profile.home, 'backups')
    mkdirSync(folder, { recursive: true })
    const backup = path.join(folder, 'mine.json')
    answerNextDialog(app, backup)
    const saveAt = await invokeInPage(browser, 'plugin:dialog|save', {
      options: { title: 'Export Backup', filters: [{ name: 'JSON Backup', extensions: ['json'] }] },
    })
    assert.equal(saveAt.value, backup)
    const exported = await invokeInPage(browser, 'export_backup', { path: backup })
    assert.equal(exported.ok, true, JSON.stringify(exported))
    assert.equal(JSON.parse(readFileSync(backup, 'utf8')).metadata.account_count, 0)
    // A file the page only writes is not one it may read back by another name.
    const other = await invokeInPage(browser, 'get_backup_info', { path: `${folder}/./mine.json` })
    assert.deepEqual(other, { ok: false, error: REFUSED })
    const info = await invokeInPage(browser, 'get_backup_info', { path: backup })
    assert.equal(info.ok, true, JSON.stringify(info))

    const statement = path.join(profile.home, 'Downloads', 'bank.csv')
    answerNextDialog(app, statement)
    const chosen = await invokeInPage(browser, 'plugin:dialog|open', { options: { multiple: false } })
    assert.equal(chosen.value, statement)
    const columns = await invokeInPage(browser, 'detect_import_columns', { path: statement })
    assert.deepEqual(columns, { ok: true, value: ['Date', 'Description', 'Amount'] })
    const preview = await invokeInPage(browser, 'preview_import', { path: statement, mapping: MAPPING })
    assert.equal(preview.ok, true, JSON.stringify(preview))
    assert.equal(preview.value.length, 1)
    assert.equal(preview.value[0].description, 'Rent')
  })
})
