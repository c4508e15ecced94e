// Import and Reports, driven through the real window over a budget seeded
// through the real core.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { answerNextDialog, dialogLog, startApp, tempProfile } from './harness.mjs'
import { enter, screens } from './screens.mjs'

let profile
let app
let browser
let s
let checking
let files

const pad = (n) => String(n).padStart(2, '0')
const localDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
// The first day of the month `back` months ago.
const monthStart = (back) => {
  const now = new Date()
  return new Date(now.getFullYear(), now.getMonth() - back, 1)
}

before(async () => {
  profile = tempProfile()
  app = await startApp(profile)
  browser = app.browser
  s = screens(browser)
  await enter(browser)
  checking = await s.op('create_account', {
    request: { name: 'Main Checking', account_type: 'checking', starting_balance: '1000' },
  })
  await s.op('create_account', { request: { name: 'Visa', account_type: 'credit_card', starting_balance: '-200' } })
  const dining = await s.op('create_category', {
    request: { name: 'Food, "fine" dining', category_type: 'expense', color: '#f97316' },
  })
  for (let back = 0; back < 4; back++) {
    const date = localDay(new Date(monthStart(back).getTime() + 4 * 86400000))
    await s.op('create_transaction', {
      request: { account_id: checking.id, transaction_type: 'income', amount: '3000.00', date, description: 'Salary' },
    })
    await s.op('create_transaction', {
      request: {
        account_id: checking.id,
        transaction_type: 'expense',
        amount: `${400 + back * 100}.00`,
        date,
        description: 'Dinner',
        category_id: dining.id,
      },
    })
    await s.op('create_transaction', {
      request: { account_id: checking.id, transaction_type: 'expense', amount: '1200.00', date, description: 'Rent' },
    })
  }
  files = path.join(profile.home, 'statements')
  mkdirSync(files, { recursive: true })
})
after(async () => {
  await app?.stop()
  profile?.remove()
})

describe('Import', () => {
  const pick = async (file) => {
    answerNextDialog(app, file)
    await s.$('[data-test="import-choose"]').click()
  }

  before(async () => {
    writeFileSync(
      path.join(files, 'bank.csv'),
      [
        'Posted Date,Payee,Withdrawal,Deposit',
        '2026-02-03,Corner Shop,12.50,',
        '2026-02-04,Refund Desk,,20.00',
        '2026-02-05,Book Store,7.25,',
      ].join('\n') + '\n',
    )
    writeFileSync(
      path.join(files, 'card.ofx'),
      [
        'OFXHEADER:100',
        '',
        '<OFX><BANKMSGSRSV1><STMTTRS><BANKTRANLIST>',
        '<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260210<TRNAMT>-33.10<FITID>1<NAME>Fuel Station</STMTTRN>',
        '<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260211<TRNAMT>-8.40<FITID>2<NAME>Parking</STMTTRN>',
        '</BANKTRANLIST></STMTTRS></BANKMSGSRSV1></OFX>',
      ].join('\n'),
    )
    writeFileSync(
      path.join(files, 'broken.csv'),
      'Date,Description,Amount\n2026-02-06,Good row,-5.00\nnot a date,Bad row,-1.00\n',
    )
    writeFileSync(path.join(files, 'notes.txt'), 'hello')
    await s.open('/import', 'Import Transactions')
  })

  it('the choose button waits for an account, and an unsupported file is refused in words', async () => {
    assert.equal(await s.$('[data-test="import-choose"]').isEnabled(), false)
    await s.$('[data-test="import-account"]').selectByAttribute('value', checking.id)
    await pick(path.join(files, 'notes.txt'))
    await browser.waitUntil(async () => await s.$('[data-test="import-error-text"]').isExisting(), { timeout: 10000 })
    assert.match(await s.text('[data-test="import-error-text"]'), /^Failed to read file: Unsupported file format/)
    assert.equal(dialogLog(app).at(-1).filters[0].name, 'All Supported')
  })

  it('a CSV goes select, map, preview, result with its columns found by keyword', async () => {
    await pick(path.join(files, 'bank.csv'))
    await s.$('h2=Map Columns').waitForExist({ timeout: 10000 })
    assert.equal(await s.$('[data-test="map-date"]').getValue(), 'Posted Date')
    assert.equal(await s.$('[data-test="map-description"]').getValue(), 'Payee')
    assert.equal(await s.$('[data-test="map-separate"]').isSelected(), true)
    assert.equal(await s.$('[data-test="map-debit"]').getValue(), 'Withdrawal')
    assert.equal(await s.$('[data-test="map-credit"]').getValue(), 'Deposit')
    await s.$('[data-test="map-format"]').selectByAttribute('value', '%Y-%m-%d')
    await s.shootBoth('import-map')
    await s.$('[data-test="map-preview"]').click()
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    assert.equal((await browser.$$('[data-test="preview-row"]')).length, 3)
    await s.shootBoth('import-preview')
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Complete!', 20000)
    assert.equal(await s.text('[data-test="result-imported"]'), '3')
    assert.equal(await s.text('[data-test="result-duplicates"]'), '0')
    const imported = (await s.op('get_transactions', { filter: { account_ids: [checking.id] } })).filter((t) =>
      t.date.startsWith('2026-02'),
    )
    assert.deepEqual(imported.map((t) => [t.description, t.transaction_type, t.amount]).sort(), [
      ['Book Store', 'expense', '7.25'],
      ['Corner Shop', 'expense', '12.50'],
      ['Refund Desk', 'income', '20.00'],
    ])
    await s.shootBoth('import-result')
  })

  it('an OFX file goes straight to the preview, and Back returns to select', async () => {
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'card.ofx'))
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    assert.equal((await browser.$$('[data-test="preview-row"]')).length, 2)
    await s.$('[data-test="preview-back"]').click()
    await s.$('h2=Select File').waitForExist()
    await pick(path.join(files, 'card.ofx'))
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-imported"]', '2', 20000)
  })

  it('a row that fails is counted and listed, and the headline says so', async () => {
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'broken.csv'))
    await s.$('h2=Map Columns').waitForExist({ timeout: 10000 })
    await s.$('[data-test="map-separate"]').click() // the last file turned it on
    await s.$('[data-test="map-format"]').selectByAttribute('value', '%Y-%m-%d')
    await s.$('[data-test="map-preview"]').click()
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Finished with Errors', 20000)
    assert.equal(
      await s.text('[data-test="result-text"]'),
      '1 row imported, 0 rows skipped as already imported, 1 row failed.',
    )
    assert.match(await s.text('[data-test="result-error-list"]'), /^Row error: /)
  })

  it('importing a file again skips its rows as duplicates, and the history lists every import', async () => {
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'card.ofx'))
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-duplicates"]', '2', 20000)
    assert.equal(await s.text('[data-test="result-title"]'), 'Import Complete!')
    await s.$('[data-test="history-toggle"]').click()
    const rows = await browser.$$('[data-test="history-row"]')
    assert.equal(rows.length, 4)
    assert.match(await rows[0].getText(), /card\.ofx\s*Main Checking\s*0\s*2\s*0$/)
    const stored = JSON.parse(await browser.execute(() => localStorage.getItem('importHistory')))
    assert.deepEqual(
      stored.map((e) => e.filename),
      ['card.ofx', 'broken.csv', 'card.ofx', 'bank.csv'],
    )
    await s.shootBoth('import-history')
    await s.$('[data-test="history-clear"]').click()
    assert.equal(await s.text('[data-test="history-panel"] p'), 'No import history yet')
    assert.equal(await s.$('[data-test="history-toggle"]').isExisting(), false)
  })

  it('a file without transactions says so and stays at Select File', async () => {
    writeFileSync(path.join(files, 'empty.qif'), '!Type:Bank\n')
    writeFileSync(path.join(files, 'empty.csv'), '')
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'empty.qif'))
    await s.shown(
      '[data-test="import-error-text"]',
      'Failed to preview: Parse error: No transactions were found in this file.',
    )
    assert.equal(await s.$('h2=Select File').isExisting(), true)
    await s.shootBoth('import-nothing')
    // An empty CSV names no column either: the same sentence, not silence.
    await pick(path.join(files, 'empty.csv'))
    await s.shown('[data-test="import-error-text"]', 'No transactions were found in this file.')
    assert.equal(await s.$('h2=Select File').isExisting(), true)
  })

  it('headers detection does not know: the form says what to choose, then shows sample rows beside it', async () => {
    // A German bank's semicolon export in Windows-1252, one amount empty.
    writeFileSync(
      path.join(files, 'konto.csv'),
      Buffer.from(
        'Buchungstag;Empf\xe4nger;Verwendungszweck;Betrag\r\n' +
          '03.02.2026;B\xe4ckerei M\xfcller;Br\xf6tchen;-4,20\r\n' +
          '04.02.2026;Stadtwerke;Abschlag Februar;-61,00\r\n' +
          '05.02.2026;Arbeitgeber;Gehalt;\r\n' +
          '06.02.2026;Donaudampfschifffahrtsgesellschaftskapit\xe4nswitwenrentenkasse;Erstattung;(12,50)\r\n',
        'latin1',
      ),
    )
    await pick(path.join(files, 'konto.csv'))
    await s.$('h2=Map Columns').waitForExist({ timeout: 10000 })
    assert.equal(await s.$('[data-test="import-error"]').isExisting(), false)
    for (const field of ['map-date', 'map-description', 'map-amount'])
      assert.equal(await s.$(`[data-test="${field}"]`).getValue(), '', `${field} shows no choice`)
    await s.shown(
      '[data-test="map-needed"]',
      'Choose the Date Column, Description Column and Amount Column to preview the import.',
    )
    assert.equal(await s.$('[data-test="map-preview"]').isEnabled(), false)
    assert.equal(
      await s.text('[data-test="map-sample-note"]'),
      'The first rows of the file appear here once the columns are chosen.',
    )
    // Every control of the step is named for a screen reader.
    const unnamed = await browser.execute(() =>
      [
        ...document.querySelectorAll(
          '[data-test="import-step"] select, [data-test="import-step"] button, [data-test="import-step"] input',
        ),
      ]
        .filter((el) => !(el.labels?.length || el.getAttribute('aria-label') || el.textContent.trim()))
        .map((el) => el.outerHTML.slice(0, 80)),
    )
    assert.deepEqual(unnamed, [])
    await s.shootBoth('import-map-unknown-headers')

    await s.$('[data-test="map-date"]').selectByAttribute('value', 'Buchungstag')
    await s.$('[data-test="map-amount"]').selectByAttribute('value', 'Betrag')
    await s.shown('[data-test="map-needed"]', 'Choose the Description Column to preview the import.')
    await s.$('[data-test="map-description"]').selectByAttribute('value', 'Empf\u00e4nger')
    await s.shown('[data-test="map-needed"]', '')
    await browser.waitUntil(async () => (await browser.$$('[data-test="map-sample-row"]')).length === 4, {
      timeout: 10000,
    })
    const sample = await browser.$$('[data-test="map-sample-row"]')
    const cells = async (row) => {
      const out = []
      for (const td of await row.$$('td')) out.push(await td.getText())
      return out
    }
    assert.deepEqual(await cells(sample[0]), ['03.02.2026', 'B\u00e4ckerei M\u00fcller', '-4.20'])
    assert.deepEqual(await cells(sample[3]), [
      '06.02.2026',
      'Donaudampfschifffahrtsgesellschaftskapit\u00e4nswitwenrentenkasse',
      '(12,50)',
    ])
    // A long word stays inside its card.
    const overflow = await browser.execute(() => {
      const card = document.querySelector('[data-test="map-sample"]')
      return card.scrollWidth - card.clientWidth
    })
    assert.equal(overflow, 0)
    await s.shootBoth('import-map-sample')

    await s.$('[data-test="map-preview"]').click()
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Finished with Errors', 20000)
    assert.equal(await s.text('[data-test="result-imported"]'), '3')
    assert.equal(
      await s.text('[data-test="result-error-list"]'),
      'Row error: Parse error: Invalid amount: the amount is empty (line 4)',
    )
    const stored = await s.op('get_transactions', { filter: { account_ids: [checking.id] } })
    const refund = stored.find((t) => t.description.startsWith('Donau'))
    assert.deepEqual([refund.date, refund.transaction_type, refund.amount], ['2026-02-06', 'expense', '12.50'])
    await s.shootBoth('import-row-error-line')
  })

  it('a UTF-16 statement is read like any other', async () => {
    const text = '!Type:Bank\r\nD02/09/2026\r\nT(7.25)\r\nPCaf\u00e9 Zur Post\r\n^\r\n'
    writeFileSync(
      path.join(files, 'unicode.qif'),
      Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]),
    )
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'unicode.qif'))
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    const rows = await browser.$$('[data-test="preview-row"]')
    assert.equal(rows.length, 1)
    const cells = []
    for (const td of await rows[0].$$('td')) cells.push(await td.getText())
    assert.deepEqual(cells, ['2026-02-09', 'Caf\u00e9 Zur Post', '(7.25)'])
    // Money out in parentheses is shown as money out.
    assert.match(await (await rows[0].$$('td'))[2].getAttribute('class'), /text-red-600/)
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Complete!', 20000)
  })

  it('an amount of more digits than the money forms accept is a row error in their words', async () => {
    writeFileSync(
      path.join(files, 'long.csv'),
      'Date,Description,Amount\n2026-02-07,Huge,-12345678901234567890\n2026-02-08,Kept,-4.00\n',
    )
    await s.$('[data-test="result-again"]').click()
    await pick(path.join(files, 'long.csv'))
    await s.$('h2=Map Columns').waitForExist({ timeout: 10000 })
    await s.$('[data-test="map-format"]').selectByAttribute('value', '%Y-%m-%d')
    await s.$('[data-test="map-preview"]').click()
    await s.$('h2=Preview').waitForExist({ timeout: 10000 })
    await s.idle()
    // The preview shows the amount as the file writes it, never rounded.
    assert.match(await s.text('[data-test="preview-row"]'), /-12345678901234567890/)
    await s.$('[data-test="import-run"]').click()
    await s.shown('[data-test="result-title"]', 'Import Finished with Errors', 20000)
    assert.equal(await s.text('[data-test="result-imported"]'), '1')
    assert.equal(
      await s.text('[data-test="result-error-list"]'),
      'Row error: Parse error: This amount is outside the range of money amounts that can be kept and shown ' +
        'exactly: use at most 15 digits. (-12345678901234567890) (line 2)',
    )
    const stored = await s.op('get_transactions', { filter: { account_ids: [checking.id] } })
    assert.deepEqual(
      stored.filter((t) => t.date === '2026-02-07' || t.date === '2026-02-08').map((t) => [t.description, t.amount]),
      [['Kept', '4.00']],
    )
    await s.shootBoth('import-range')
  })
})

// Counts the painted pixels of each chart's canvas.
async function chartInk() {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-test="chart"] canvas')].map((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      let ink = 0
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ink++
      return ink
    }),
  )
}

// A P6 picture from pdftoppm: width, height and RGB bytes.
function readPpm(file) {
  const bytes = readFileSync(file)
  const header = bytes.subarray(0, 64).toString('latin1').split(/\s+/)
  const [magic, w, h, max] = header
  assert.equal(magic, 'P6')
  const start = bytes.indexOf(Buffer.from(`${max}\n`), 2) + `${max}\n`.length
  return { width: Number(w), height: Number(h), rgb: bytes.subarray(start) }
}

// How many pixels of the band of rows [from, to) are near the colour.
function pixelsNear(image, from, to, [r, g, b], slack = 40) {
  let n = 0
  for (let y = from; y < to; y++)
    for (let x = 0; x < image.width; x++) {
      const i = (y * image.width + x) * 3
      if (
        Math.abs(image.rgb[i] - r) < slack &&
        Math.abs(image.rgb[i + 1] - g) < slack &&
        Math.abs(image.rgb[i + 2] - b) < slack
      )
        n++
    }
  return n
}

const usd = (n) => new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD' }).format(n)

describe('Reports', () => {
  // What the net worth should read: the checking account (its balance after
  // the imports), the card's -200 and a jar of 50 of type "other", which is
  // neither a bank account nor owed.
  let assets
  before(async () => {
    await s.op('create_account', { request: { name: 'Jar', account_type: 'other', starting_balance: '50' } })
    const accounts = await s.op('get_accounts', {})
    assets = Number(accounts.find((a) => a.id === checking.id).balance) + 50
    // A snapshot from ten days ago: the history card and its chart show.
    const earlier = localDay(new Date(Date.now() - 10 * 86400000))
    await browser.execute(
      (d) =>
        localStorage.setItem(
          'vornkettle_networth_history',
          JSON.stringify([{ date: d, assets: 500, liabilities: -100, netWorth: 400 }]),
        ),
      earlier,
    )
    await s.open('/reports', 'Reports')
  })

  it("paints five non-empty charts for all time and records today's snapshot", async () => {
    await s.$('[data-test="range-all"]').click()
    await s.idle()
    // All four months' salaries and the deposit imported above, whichever of
    // the month's and all time's replies came last.
    await s.shown('[data-test="report-income"]', '$12,020.00')
    await browser.waitUntil(async () => (await chartInk()).length === 5, {
      timeout: 10000,
      timeoutMsg: 'not five charts',
    })
    await browser.pause(1200) // the charts' opening animation
    const ink = await chartInk()
    assert.ok(
      ink.every((n) => n > 500),
      `a chart is empty: ${ink}`,
    )
    const history = JSON.parse(await browser.execute(() => localStorage.getItem('vornkettle_networth_history')))
    assert.equal(history.length, 2)
    assert.deepEqual(history[1], {
      date: localDay(new Date()),
      assets: history[1].assets,
      liabilities: -200,
      netWorth: history[1].assets - 200,
    })
    assert.equal(await s.text('[data-test="report-assets"]'), usd(assets))
    assert.equal(await s.text('[data-test="report-liabilities"]'), '-$200.00')
    assert.equal(await s.text('[data-test="report-net-worth"]'), usd(assets - 200))
    assert.equal(history[1].assets, assets)
    assert.match(await s.text('[data-test="change-7d"]'), /\(7d\)$/)
    await s.shootBoth('reports')
    await browser.execute(() =>
      document.querySelectorAll('main, [data-test="reports-view"]').forEach((e) => e.scrollIntoView({ block: 'end' })),
    )
    await s.shootBoth('reports-charts')
  })

  it('exports the CSV through the save dialog', async () => {
    const target = path.join(profile.root, 'report.csv')
    answerNextDialog(app, target)
    await s.$('[data-test="export-csv"]').click()
    await browser.waitUntil(() => existsSync(target), { timeout: 10000, timeoutMsg: 'no CSV written' })
    const lines = readFileSync(target, 'utf8').split('\n')
    assert.equal(lines[0], 'vornKettle Financial Report - All')
    assert.match(lines[1], /^Period: 1900-01-01 to \d{4}-\d{2}-\d{2}$/)
    const worth = lines.indexOf('NET WORTH SUMMARY')
    assert.deepEqual(lines.slice(worth + 1, worth + 5), [
      'Type,Amount',
      `Assets,${assets.toFixed(2)}`,
      'Liabilities,-200.00',
      `Net Worth,${(assets - 200).toFixed(2)}`,
    ])
    assert.ok(lines.includes('SPENDING BY CATEGORY'))
    assert.ok(
      lines.some((l) => /^"Food, ""fine"" dining",\d+\.\d{2},\d+\.\d%$/.test(l)),
      lines.join('\n'),
    )
    assert.match(dialogLog(app).at(-1).currentName, /^vornkettle-report-1900-01-01-to-\d{4}-\d{2}-\d{2}\.csv$/)
  })

  it('writes a PDF through the save dialog with the title on top and "Page 1 of N" at the foot', async () => {
    await s.$('[data-test="range-year"]').click()
    await s.idle()
    const target = path.join(profile.root, 'report.pdf')
    answerNextDialog(app, target)
    await s.$('[data-test="export-pdf"]').click()
    await browser.waitUntil(() => existsSync(target) && statSync(target).size > 1000, {
      timeout: 20000,
      timeoutMsg: 'no PDF written',
    })
    assert.match(dialogLog(app).at(-1).currentName, /^vornkettle-report-\d{4}-\d{2}-01-to-\d{4}-\d{2}-\d{2}\.pdf$/)
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [target], { encoding: 'utf8' }))[1])
    const first = execFileSync('pdftotext', ['-f', '1', '-l', '1', '-layout', target, '-'], { encoding: 'utf8' })
      .split('\n')
      .map((l) => l.trim())
      .filter((l) => l !== '')
    assert.equal(first[0], 'vornKettle Financial Report')
    assert.match(first[1], /^Yearly Report: \d{4}-\d{2}-01 to \d{4}-\d{2}-\d{2}$/)
    assert.match(first.at(-1), new RegExp(`Page 1 of ${pages}$`))
    assert.match(first.at(-1), /^Generated by vornKettle/)
    // A table row is its label, then its amount.
    const row = (label) => first.find((l) => new RegExp(`^${label}\\s+-?\\$`).test(l))?.replace(/\s+/g, ' ')
    assert.deepEqual(
      [row('Total Assets'), row('Total Liabilities'), row('Net Worth')],
      [`Total Assets ${usd(assets)}`, 'Total Liabilities -$200.00', `Net Worth ${usd(assets - 200)}`],
    )
    // The first page as a picture (A4 at 40 pixels a centimetre):
    // the blue title in the top band, the grey foot line in the bottom band.
    const base = path.join(profile.root, 'page')
    execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', '101.6', target, base])
    const image = readPpm(`${base}-1.ppm`)
    const mm = image.height / 297
    assert.ok(
      pixelsNear(image, Math.floor(14 * mm), Math.ceil(22 * mm), [30, 64, 175]) > 50,
      'no blue title at the top',
    )
    assert.ok(
      pixelsNear(image, Math.floor(286 * mm), Math.ceil(292 * mm), [170, 170, 170], 45) > 30,
      'no grey foot line',
    )
    assert.equal(
      pixelsNear(image, Math.floor(292 * mm), image.height, [170, 170, 170], 45),
      0,
      'ink below the foot line',
    )
    assert.equal(
      pixelsNear(image, Math.floor(100 * mm), Math.ceil(200 * mm), [30, 64, 175], 10) > 0,
      true,
      'no blue table header',
    )
  })

  it("agrees with the Accounts screen's net worth", async () => {
    const reported = await s.text('[data-test="report-net-worth"]')
    await s.open('/accounts', 'Accounts')
    await s.shown('[data-test="net-worth-total"]', reported)
    assert.equal(await s.text('[data-test="net-worth-liabilities"]'), 'Liabilities: -$200.00')
    await s.shootBoth('accounts-net-worth')
  })
})
