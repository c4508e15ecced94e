// The Reports and Import screens at the generated 100,000-transaction budget,
// in the real window (the test build, driven by WebKitWebDriver). Each figure
// is taken inside the page, from the click to the frame painted after the
// screen is done, so the driver's round trips are not in it:
//   reports-all    "Reports" clicked in the sidebar, "All Time" chosen,
//                  until all five charts are drawn
//   reports-month  "Month" chosen (from "Year"), until the charts are drawn
//   pdf-year       "PDF" clicked on the yearly report, until the file is
//                  written (measured outside the page, the download included)
//   import-10k     a 10,000-row CSV: from the file button to the result, the
//                  map and preview steps clicked as they appear
// Run under a display and a session bus of their own:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" \
//     node bench/report_screens.mjs
// The budget comes from build/bench-budget (vk_bench makes it on its first
// run); VK_BENCH_BUDGET_DIR overrides. Prints each run and the medians.
import { copyFileSync, existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { answerNextDialog, startApp, tempProfile } from '../ui/e2e/harness.mjs'
import { enter } from '../ui/e2e/screens.mjs'

const runs = Number(process.env.VK_BENCH_RUNS ?? 5)
const budgetDir = process.env.VK_BENCH_BUDGET_DIR ?? path.resolve(import.meta.dirname, '../build/bench-budget')
const TARGET = { 'reports-all': 1000, 'reports-month': 300, 'pdf-year': 2000, 'import-10k': 2000 }

if (!existsSync(path.join(budgetDir, 'vornkettle.db'))) {
  console.error(`no generated budget in ${budgetDir}: run build/vk_bench --benchmark_filter=BM_ListOneMonth once`)
  process.exit(1)
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]

// In the page: clicks `click` (a selector), then waits until at least
// `charts` chart canvases are drawn with no overlay, and two frames painted.
// (The page's security policy allows no script made from text.)
async function timed(browser, click, charts) {
  return browser.executeAsync(
    (clickSel, wanted, finish) => {
      const isDone = () => {
        if (document.querySelector('[data-test="busy-overlay"]')) return false
        const boxes = [...document.querySelectorAll('[data-test="chart"]')]
        return boxes.length >= wanted && boxes.every((b) => (b.querySelector('canvas')?.width ?? 0) > 0)
      }
      const t0 = performance.now()
      document.querySelector(clickSel).click()
      const poll = () => {
        if (performance.now() - t0 > 60000) finish(-document.querySelectorAll('[data-test="chart"]').length)
        else if (isDone()) requestAnimationFrame(() => requestAnimationFrame(() => finish(performance.now() - t0)))
        else requestAnimationFrame(poll)
      }
      poll()
    },
    click,
    charts,
  )
}

const CHARTS_DRAWN = 5

const profile = tempProfile()
mkdirSync(profile.data, { recursive: true })
copyFileSync(path.join(budgetDir, 'vornkettle.db'), path.join(profile.data, 'vornkettle.db'))
const csv = path.join(profile.home, 'statement-10k.csv')
mkdirSync(profile.home, { recursive: true })
{
  const lines = ['Date,Description,Amount']
  for (let i = 0; i < 10000; i++) {
    const d = new Date(Date.UTC(2025, 0, 1) + (i % 365) * 86400000)
    lines.push(`${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()},Bench row ${i},-${(i % 500) + 1}.${String(i % 100).padStart(2, '0')}`)
  }
  writeFileSync(csv, lines.join('\n') + '\n')
}

// Chart.js goes on animating for a second after its first drawn frame; the
// figures stop at that frame, when the screen is painted and usable.
const app = await startApp(profile)
const { browser } = app
const results = { 'reports-all': [], 'reports-month': [], 'pdf-year': [], 'import-10k': [] }
try {
  await enter(browser)
  await browser.setTimeout({ script: 120000 })
  // A snapshot of yesterday: the history chart is drawn as well.
  await browser.execute(() => {
    const d = new Date(Date.now() - 86400000)
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
    localStorage.setItem('vornkettle_networth_history', JSON.stringify([{ date: day, assets: 1, liabilities: 0, netWorth: 1 }]))
  })
  for (let i = 1; i <= runs; i++) {
    await browser.$('a[href="/"]').click()
    await browser.$('h1=Dashboard').waitForExist({ timeout: 10000 })
    // Opening Reports loads the month; "All Time" then loads everything.
    const open = await timed(browser, 'a[href="/reports"]', 1)
    console.log(`opened in ${open} ms`)
    const all = await timed(browser, '[data-test="range-all"]', CHARTS_DRAWN)
    console.log(`all time in ${all} ms`)
    results['reports-all'].push(open + all)
    await timed(browser, '[data-test="range-year"]', CHARTS_DRAWN)
    // The generated budget ends in 2024: this month has no spending, so its
    // report draws the four other charts.
    results['reports-month'].push(await timed(browser, '[data-test="range-month"]', 4))
    await timed(browser, '[data-test="range-year"]', CHARTS_DRAWN)
    const pdf = path.join(profile.root, `report-${i}.pdf`)
    answerNextDialog(app, pdf)
    const t0 = Date.now()
    await browser.$('[data-test="export-pdf"]').click()
    await browser.waitUntil(() => existsSync(pdf) && statSync(pdf).size > 0, { timeout: 30000, interval: 10 })
    results['pdf-year'].push(Date.now() - t0)
    console.log(`run ${i}: reports all ${(open + all).toFixed(0)} ms (open ${open.toFixed(0)} + all ${all.toFixed(0)}), month ${results['reports-month'].at(-1).toFixed(0)} ms, pdf ${results['pdf-year'].at(-1)} ms`)
  }
  // Imports add rows, so each run takes a fresh account.
  for (let i = 1; i <= runs; i++) {
    await browser.$('a[href="/import"]').click()
    await browser.$('h1=Import Transactions').waitForExist({ timeout: 10000 })
    const accounts = await browser.execute(() =>
      window.__VK_IPC__.invoke('boundary_invoke', { command: 'create_account', args: { request: { name: `Bench ${Date.now()}`, account_type: 'checking', starting_balance: '0' } } }),
    )
    await browser.refresh()
    await browser.$('[data-test="import-account"]').waitForExist({ timeout: 10000 })
    await browser.$('[data-test="import-account"]').selectByAttribute('value', accounts.value.id)
    answerNextDialog(app, csv)
    const ms = await browser.executeAsync((finish) => {
      const t0 = performance.now()
      document.querySelector('[data-test="import-choose"]').click()
      const clicked = new Set()
      const poll = () => {
        const busy = document.querySelector('[data-test="busy-overlay"]')
        for (const sel of ['[data-test="map-preview"]', '[data-test="import-run"]']) {
          const b = document.querySelector(sel)
          if (b && !busy && !clicked.has(sel)) {
            clicked.add(sel)
            b.click()
          }
        }
        if (document.querySelector('[data-test="import-result"]')) requestAnimationFrame(() => requestAnimationFrame(() => finish(performance.now() - t0)))
        else requestAnimationFrame(poll)
      }
      poll()
    })
    const imported = await browser.$('[data-test="result-imported"]').getText()
    results['import-10k'].push(ms)
    console.log(`import run ${i}: ${ms.toFixed(0)} ms (${imported} imported)`)
  }
} finally {
  await app.stop()
  profile.remove()
}

for (const [label, samples] of Object.entries(results))
  console.log(`${label} median: ${median(samples).toFixed(0)} ms over ${samples.length} runs; target ${TARGET[label]} ms`)
