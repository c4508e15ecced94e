// The Reports and Import screens at the generated 100,000-transaction budget,
// in the real window (the test build, driven by WebKitWebDriver). Each figure
// is taken inside the page, from the click to the frame painted after the
// screen is done, so the driver's round trips are not in it:
//   reports-all    "Reports" clicked in the sidebar, "All Time" chosen,
//                  until all five charts are drawn: the sum of
//   reports-open   the opening (this month) and
//   all-time       "All Time" chosen
//   quarter, year  then each of these chosen in turn,
//   reports-month  then "Month", until the charts are drawn
//   max-gap        the longest wait between two painted frames in a run,
//                  from any of those clicks until its screen is done
//   pdf-year       "PDF" clicked on the yearly report, until the file is
//                  written (measured outside the page, the download included)
//   import-10k     a 10,000-row CSV: from the file button to the result, the
//                  map and preview steps clicked as they appear
// Run under a display and a session bus of their own:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" \
//     node bench/report_screens.mjs
// VK_BENCH_ONLY=reports leaves out the PDF and the import.
// The budget comes from build/bench-budget (vk_bench makes it on its first
// run); VK_BENCH_BUDGET_DIR overrides. Prints each run and the medians.
// With VK_BENCH_STAGES=1 it first times, inside the page and through the
// page's own bridge, each of the calls the Reports screen makes for "All
// Time" and "Month": one at a time (the core, the bridge and the reply's
// parse), then all together as the screen starts them; what the screen's
// figure holds beyond that is the page's own work (computations, charts).
import { copyFileSync, existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { answerNextDialog, startApp, tempProfile } from '../ui/e2e/harness.mjs';
import { enter } from '../ui/e2e/screens.mjs';

const runs = Number(process.env.VK_BENCH_RUNS ?? 5);
const budgetDir = process.env.VK_BENCH_BUDGET_DIR ?? path.resolve(import.meta.dirname, '../build/bench-budget');
const TARGET = {
  'reports-all': 1000,
  'reports-open': 1000,
  'all-time': 1000,
  quarter: 1000,
  year: 1000,
  'reports-month': 300,
  'max-gap': 200,
  'pdf-year': 2000,
  'import-10k': 2000,
};

if (!existsSync(path.join(budgetDir, 'vornkettle.db'))) {
  console.error(`no generated budget in ${budgetDir}: run build/vk_bench --benchmark_filter=BM_ListOneMonth once`);
  process.exit(1);
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// In the page: clicks `click` (a selector), then waits until at least
// `charts` chart canvases are drawn with no overlay, and two frames painted.
// (The page's security policy allows no script made from text.)
async function timed(browser, click, charts) {
  return browser.executeAsync(
    (clickSel, wanted, finish) => {
      const isDone = () => {
        if (document.querySelector('[data-test="busy-overlay"]')) return false;
        const boxes = [...document.querySelectorAll('[data-test="chart"]')];
        return boxes.length >= wanted && boxes.every((b) => (b.querySelector('canvas')?.width ?? 0) > 0);
      };
      // The moments the screen, its overlay and the overlay's end were
      // first seen, for VK_BENCH_STAGES.
      const seen = {};
      const look = () => {
        const at = Math.round(performance.now() - t0);
        if (seen.screen === undefined && document.querySelector('[data-test="reports-view"]')) seen.screen = at;
        const busy = document.querySelector('[data-test="busy-overlay"]');
        if (busy && seen.overlay === undefined) seen.overlay = at;
        if (!busy && seen.overlay !== undefined && seen.loaded === undefined) seen.loaded = at;
      };
      const watcher = new MutationObserver(look);
      watcher.observe(document.body, { childList: true, subtree: true });
      const t0 = performance.now();
      document.querySelector(clickSel).click();
      const done = (ms) => {
        watcher.disconnect();
        window.__vkBenchSeen = seen;
        finish(ms);
      };
      // The painted frames' times, to tell the page's drawing from the calls,
      // and the longest wait between two frames until done.
      seen.frames = [];
      seen.maxGap = 0;
      let last = t0;
      const poll = () => {
        const now = performance.now();
        seen.maxGap = Math.max(seen.maxGap, Math.round(now - last));
        last = now;
        if (seen.loaded !== undefined) seen.frames.push(Math.round(now - t0));
        if (performance.now() - t0 > 60000) done(-document.querySelectorAll('[data-test="chart"]').length);
        else if (isDone()) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        else requestAnimationFrame(poll);
      };
      poll();
    },
    click,
    charts,
  );
}

const CHARTS_DRAWN = 5;

// The screen's calls for a range, as ReportsView makes them (lib/reports
// gives the dates): [label, command, args].
function screenCalls(range) {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const day = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const spanAt = (at) => {
    const end = new Date(at.getFullYear(), at.getMonth() + 1, 0);
    const start = range === 'all' ? '1900-01-01' : day(new Date(at.getFullYear(), at.getMonth(), 1));
    const earliest = day(new Date(end.getFullYear(), end.getMonth() - 1199, 1));
    return { span: { start, end: day(end) }, flow: { start: start < earliest ? earliest : start, end: day(end) } };
  };
  const current = spanAt(now);
  const last = spanAt(new Date(now.getFullYear() - 1, now.getMonth(), 1));
  // All time's cash flows are added up in the page from the trends of
  // every month.
  if (range === 'all')
    return [
      ['spending', 'get_spending_by_category', { startDate: current.span.start, endDate: current.span.end }],
      ['every month', 'get_monthly_trends', { months: Number.MAX_SAFE_INTEGER }],
      ['accounts', 'get_accounts', {}],
    ];
  return [
    ['spending', 'get_spending_by_category', { startDate: current.span.start, endDate: current.span.end }],
    ['trends', 'get_monthly_trends', { months: 12 }],
    ['cash flow', 'get_cash_flow_report', { startDate: current.flow.start, endDate: current.flow.end }],
    ['last year', 'get_cash_flow_report', { startDate: last.flow.start, endDate: last.flow.end }],
    ['accounts', 'get_accounts', {}],
  ];
}

async function stages(browser) {
  for (const range of ['all', 'month']) {
    const calls = screenCalls(range);
    const report = await browser.executeAsync((list, finish) => {
      const ipc = window.__VK_IPC__;
      const one = async ([label, command, args]) => {
        const t0 = performance.now();
        const reply = await ipc.invoke('boundary_invoke', { command, args });
        return [label, performance.now() - t0, JSON.stringify(reply).length];
      };
      (async () => {
        const alone = [];
        for (const c of list) alone.push(await one(c));
        const t0 = performance.now();
        const together = await Promise.all(list.map(one));
        finish({ alone, together, all: performance.now() - t0 });
      })().catch((e) => finish({ error: String(e) }));
    }, calls);
    if (report.error) throw new Error(report.error);
    for (const [label, ms, bytes] of report.alone)
      console.log(`${range}: ${label} alone ${ms.toFixed(0)} ms (${bytes} bytes as JSON)`);
    console.log(
      `${range}: the ${calls.length} together ${report.all.toFixed(0)} ms (${report.together.map(([l, ms]) => `${l} ${ms.toFixed(0)}`).join(', ')})`,
    );
  }
}

const profile = tempProfile();
mkdirSync(profile.data, { recursive: true });
copyFileSync(path.join(budgetDir, 'vornkettle.db'), path.join(profile.data, 'vornkettle.db'));
const csv = path.join(profile.home, 'statement-10k.csv');
mkdirSync(profile.home, { recursive: true });
{
  const lines = ['Date,Description,Amount'];
  for (let i = 0; i < 10000; i++) {
    const d = new Date(Date.UTC(2025, 0, 1) + (i % 365) * 86400000);
    lines.push(
      `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()},Bench row ${i},-${(i % 500) + 1}.${String(i % 100).padStart(2, '0')}`,
    );
  }
  writeFileSync(csv, lines.join('\n') + '\n');
}

// Chart.js goes on animating for a second after its first drawn frame; the
// figures stop at that frame, when the screen is painted and usable.
const app = await startApp(profile);
const { browser } = app;
const results = {
  'reports-all': [],
  'reports-open': [],
  'all-time': [],
  quarter: [],
  year: [],
  'reports-month': [],
  'max-gap': [],
  'pdf-year': [],
  'import-10k': [],
};
const reportsOnly = process.env.VK_BENCH_ONLY === 'reports';
try {
  await enter(browser);
  await browser.setTimeout({ script: 120000 });
  // A snapshot of yesterday: the history chart is drawn as well.
  await browser.execute(() => {
    const d = new Date(Date.now() - 86400000);
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    localStorage.setItem(
      'vornkettle_networth_history',
      JSON.stringify([{ date: day, assets: 1, liabilities: 0, netWorth: 1 }]),
    );
  });
  if (process.env.VK_BENCH_STAGES === '1') await stages(browser);
  for (let i = 1; i <= runs; i++) {
    await browser.$('a[href="/"]').click();
    await browser.$('h1=Dashboard').waitForExist({ timeout: 10000 });
    // Opening Reports loads the month; "All Time" then loads everything.
    const seen = async () => await browser.execute(() => window.__vkBenchSeen);
    const gaps = [];
    const step = async (label, click, charts) => {
      const ms = await timed(browser, click, charts);
      const s = await seen();
      gaps.push(s.maxGap);
      console.log(
        `  ${label} in ${ms.toFixed(0)} ms, longest frame gap ${s.maxGap} ms; first seen (ms): ${JSON.stringify(s)}`,
      );
      return ms;
    };
    const open = await step('opened', 'a[href="/reports"]', 1);
    const all = await step('all time', '[data-test="range-all"]', CHARTS_DRAWN);
    results['reports-open'].push(open);
    results['all-time'].push(all);
    results['reports-all'].push(open + all);
    // The generated budget ends in 2024: this month and the last twelve have
    // no spending, so their reports draw the four other charts.
    results.quarter.push(await step('quarter', '[data-test="range-quarter"]', 4));
    results.year.push(await step('year', '[data-test="range-year"]', 4));
    results['reports-month'].push(await step('month', '[data-test="range-month"]', 4));
    results['max-gap'].push(Math.max(...gaps));
    await step('year', '[data-test="range-year"]', 4);
    if (!reportsOnly) {
      const pdf = path.join(profile.root, `report-${i}.pdf`);
      answerNextDialog(app, pdf);
      const t0 = Date.now();
      await browser.$('[data-test="export-pdf"]').click();
      await browser.waitUntil(() => existsSync(pdf) && statSync(pdf).size > 0, { timeout: 30000, interval: 10 });
      results['pdf-year'].push(Date.now() - t0);
    }
    console.log(
      `run ${i}: reports all ${(open + all).toFixed(0)} ms (open ${open.toFixed(0)} + all ${all.toFixed(0)}), month ${results['reports-month'].at(-1).toFixed(0)} ms, longest frame gap ${Math.max(...gaps)} ms${reportsOnly ? '' : `, pdf ${results['pdf-year'].at(-1)} ms`}`,
    );
  }
  // Imports add rows, so each run takes a fresh account.
  for (let i = 1; !reportsOnly && i <= runs; i++) {
    await browser.$('a[href="/import"]').click();
    await browser.$('h1=Import Transactions').waitForExist({ timeout: 10000 });
    const accounts = await browser.execute(() =>
      window.__VK_IPC__.invoke('boundary_invoke', {
        command: 'create_account',
        args: { request: { name: `Bench ${Date.now()}`, account_type: 'checking', starting_balance: '0' } },
      }),
    );
    await browser.refresh();
    await browser.$('[data-test="import-account"]').waitForExist({ timeout: 10000 });
    await browser.$('[data-test="import-account"]').selectByAttribute('value', accounts.value.id);
    answerNextDialog(app, csv);
    const ms = await browser.executeAsync((finish) => {
      const t0 = performance.now();
      window.__vkBenchSeen = {};
      document.querySelector('[data-test="import-choose"]').click();
      const clicked = new Set();
      const poll = () => {
        const busy = document.querySelector('[data-test="busy-overlay"]');
        for (const sel of ['[data-test="map-preview"]', '[data-test="import-run"]']) {
          const b = document.querySelector(sel);
          if (b && !busy && !clicked.has(sel)) {
            clicked.add(sel);
            window.__vkBenchSeen[sel] = Math.round(performance.now() - t0);
            b.click();
          }
        }
        if (busy && window.__vkBenchSeen.busy === undefined)
          window.__vkBenchSeen.busy = Math.round(performance.now() - t0);
        if (document.querySelector('[data-test="import-result"]')) {
          window.__vkBenchSeen.result = Math.round(performance.now() - t0);
          requestAnimationFrame(() => requestAnimationFrame(() => finish(performance.now() - t0)));
        } else requestAnimationFrame(poll);
      };
      poll();
    });
    const imported = await browser.$('[data-test="result-imported"]').getText();
    results['import-10k'].push(ms);
    console.log(
      `import run ${i}: ${ms.toFixed(0)} ms (${imported} imported); first seen (ms): ${JSON.stringify(await browser.execute(() => window.__vkBenchSeen))}`,
    );
  }
} finally {
  await app.stop();
  profile.remove();
}

for (const [label, samples] of Object.entries(results))
  if (samples.length)
    console.log(
      `${label} median: ${median(samples).toFixed(0)} ms over ${samples.length} runs; target ${TARGET[label]} ms`,
    );
