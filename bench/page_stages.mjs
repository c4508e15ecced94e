// The page's share of opening Transactions and Payees on the generated
// 100,000-transaction budget, stage by stage, in the real window (the test
// build under WebKitWebDriver, the real core). Each run opens a fresh window
// and, inside the page:
//   call      get_transactions with the empty filter through the window's
//             bridge and boundary_invoke (the screens' road), from the call
//             until its text is in the page (the core's share and the
//             hand-over through the page's extension, which makes the text
//             a string; nothing of the page's). It is made as soon as the
//             window is up, before the window has had the listing made
//             ahead (src/boundary/kept_reads.h): the listing made in a fresh
//             process. The later reads of the run, and the screen's own
//             opening, find it kept;
//   parse     JSON.parse of that text;
//   unpack    the shim's unpacking of the tables into records (its own
//             source, src/desktop/reply_decoder.js);
// (each read from the marks the shim sets on a reply that came that way);
// then, on those records, the list helpers of the interface as they stand
// in this tree ("now") and as they stood at a base commit ("base", from git;
// VK_STAGES_BASE, default HEAD), each bundled with esbuild and timed in the
// page one after the other on the same data:
//   sort        the newest-first order the screens read;
//   open        the first page's filter, totals and uncategorised count;
//   keys        the search keys of every row (made in the background at
//               the base commit, where it had them; none now);
//   keystroke   the filter and totals for the search "m", "ma", "m" and
//               "" in turn (four keystrokes: two typed, two deleted);
//   group       the Payees grouping of all rows;
//   payeeSort   the groups in the screen's default order;
//   payeeSearch one search of the groups ("co") in the order shown;
// and, for comparison, parsePlain: JSON.parse of the same records written
// as plain JSON objects (the form before the tables). Then, in the same
// window, the screen itself: from the Dashboard, a click on Payees and
//   payees.stored   until all transactions are in the store (the call, its
//                   parse and unpacking by the shim, as the screen gets them);
//   payees.rows     until the grouped, sorted rows are in the page (seen in
//                   the next animation frame);
//   payees.painted  until two frames after that have been drawn (what
//                   bench/planning_screens.mjs counts as painted).
// The first run of a function in a fresh page includes its compilation, as
// the screen's does; every figure is the median over VK_STAGES_RUNS windows
// (default 3). Run: VK_PROGRAM=build/vornkettle-test dbus-run-session --
// xvfb-run -a -s "-screen 0 1400x900x24" node bench/page_stages.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { median, openOnGeneratedBudget } from './window_timing.mjs';

const ROOT = path.resolve(import.meta.dirname, '..');
const UI = path.join(ROOT, 'ui');
const runs = Number(process.env.VK_STAGES_RUNS ?? 3);
const base = process.env.VK_STAGES_BASE ?? 'HEAD';

// One bundle exposing the list helpers of ui/src/lib at `libDir` as `name`,
// each stage written as the screens of that version compute it.
function bundle(libDir, name, now) {
  const entry = path.join(libDir, '__stages_entry.ts');
  writeFileSync(
    entry,
    now
      ? `
    import * as list from './transactionList'
    import * as payees from './payees'
    window[${JSON.stringify(name)}] = {
      list,
      sort: list.newestFirst,
      open: (sorted, none) => { const f = list.filterTransactions(sorted, none); f.slice(0, 50); return list.totalsOf(f).uncategorized },
      narrower: () => { const narrow = list.rememberingFilter(); const made = new WeakMap()
        return (l, c) => { const rows = narrow(l, c); if (!made.has(rows)) made.set(rows, list.totalsOf(rows)); return rows } },
      // None are kept: each search lowers the texts it meets.
      searchKeys: async () => {},
      group: payees.groupPayees,
      payeeSort: (groups) => payees.sortGroups(groups, 'total', 'desc'),
      payeeSearch: (groups, sorted, s) => payees.filterGroups(sorted, s),
    }
  `
      : `
    import * as list from './transactionList'
    import * as payees from './payees'
    window[${JSON.stringify(name)}] = {
      list,
      sort: (l) => l.slice().sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0)),
      open: (sorted, none) => { const f = list.filterTransactions(sorted, none); list.totalsOf(f); f.slice(0, 50); return f.filter((t) => !t.category_id).length },
      narrower: () => (l, c) => { const rows = list.filterTransactions(l, c); list.totalsOf(rows); return rows },
      // Made by the first page's totals already.
      searchKeys: async () => {},
      group: payees.groupPayees,
      payeeSort: (groups) => payees.sortGroups(payees.filterGroups(groups, ''), 'total', 'desc'),
      payeeSearch: (groups, sorted, s) => payees.sortGroups(payees.filterGroups(groups, s), 'total', 'desc'),
    }
  `,
  );
  try {
    return execFileSync(
      path.join(UI, 'node_modules/.bin/esbuild'),
      [entry, '--bundle', '--format=iife', '--target=es2020', '--log-level=error'],
      { cwd: UI },
    ).toString();
  } finally {
    rmSync(entry);
  }
}

function baseLib() {
  const dir = mkdtempSync(path.join(UI, '.stages-'));
  mkdirSync(path.join(dir, 'lib'));
  mkdirSync(path.join(dir, 'api'));
  for (const f of ['lib/transactionList.ts', 'lib/payees.ts', 'lib/money.ts', 'lib/dates.ts', 'api/types.ts']) {
    writeFileSync(path.join(dir, f), execFileSync('git', ['show', `${base}:ui/src/${f}`], { cwd: ROOT }));
  }
  // The record types types.ts re-exports, made by tools/interface_tables;
  // an older base has none.
  try {
    const records = execFileSync('git', ['show', `${base}:ui/src/api/records.ts`], { cwd: ROOT, stdio: 'pipe' });
    writeFileSync(path.join(dir, 'api/records.ts'), records);
  } catch {
    // types.ts of that base declares its records itself.
  }
  return dir;
}

const baseDir = baseLib();
let bundles;
try {
  bundles = {
    now: bundle(path.join(UI, 'src/lib'), '__vkNow', true),
    base: bundle(path.join(baseDir, 'lib'), '__vkBase', false),
  };
} finally {
  rmSync(baseDir, { recursive: true, force: true });
}

// Runs in the page.
const pageScript = (first) => `
const done = arguments[arguments.length - 1];
const out = {};
const T = (name, f) => { const a = performance.now(); const x = f(); out[name] = performance.now() - a; return x; };
const TA = async (name, f) => { const a = performance.now(); const x = await f(); out[name] = performance.now() - a; return x; };
const all = async () => (await window.__VK_IPC__.invoke('boundary_invoke', { command: 'get_transactions', args: { filter: {} } })).value;
(async () => {
  performance.clearMarks();
  const t0 = performance.now();
  let rows = await all();
  const mark = (name) => performance.getEntriesByName(name)[0];
  if (!mark('vk-reply-arrived')) throw new Error('the listing did not come through the page extension');
  out.call = mark('vk-reply-arrived').startTime - t0;
  out.bytes = mark('vk-reply-arrived').detail;
  out.parse = mark('vk-reply-parsed').startTime - mark('vk-reply-arrived').startTime;
  out.unpack = mark('vk-reply-unpacked').startTime - mark('vk-reply-parsed').startTime;
  out.rows = rows.length;
  // The same records as plain JSON, for what the page would pay without the tables.
  let plain = JSON.stringify(rows);
  rows = null;
  T('parsePlain', () => JSON.parse(plain).length);
  plain = null;
  // Which goes first alternates from window to window, so
  // neither always meets the fuller heap.
  const order = ${first};
  for (const which of order) {
    const lib = window[which === 'now' ? '__vkNow' : '__vkBase'];
    // Fresh objects for each, so one's per-row caches do not serve the other.
    const list = await all();
    const none = { range: {}, search: '', accountId: '', categoryId: '', type: '' };
    const sorted = T(which + '.sort', () => lib.sort(list));
    T(which + '.open', () => lib.open(sorted, none));
    await TA(which + '.keys', () => lib.searchKeys(sorted));
    const narrow = lib.narrower();
    narrow(sorted, none);
    T(which + '.keystroke', () => { for (const s of ['m', 'ma', 'm', '']) narrow(sorted, { ...none, search: s }); });
    const groups = T(which + '.group', () => lib.group(list));
    const shown = T(which + '.payeeSort', () => lib.payeeSort(groups));
    T(which + '.payeeSearch', () => lib.payeeSearch(groups, shown, 'co'));
  }
  done(out);
})().catch((e) => done({ error: String(e && e.stack || e) }));
`;

// Dashboard → Payees, timed in the page from the click (see the head).
async function payeesTimeline(browser) {
  await browser.$('a[href="/"]').click();
  await browser.$('[data-test="cards"], [data-test="welcome"]').waitForExist({ timeout: 120000 });
  await new Promise((r) => setTimeout(r, 1000));
  return browser.executeAsync((done) => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    const store = pinia._s.get('transactions');
    const marks = {};
    const start = performance.now();
    const mark = (name) => (marks[`payees.${name}`] ??= performance.now() - start);
    const stop = store.$subscribe(() => store.transactions.length > 50000 && mark('stored'), { flush: 'sync' });
    document.querySelector('a[href="/payees"]').click();
    const poll = () => {
      const list = document.querySelector('[data-test="payee-list"]');
      if (!list || Number(list.getAttribute('data-count')) < 20000) return requestAnimationFrame(poll);
      mark('rows');
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          mark('painted');
          stop();
          done(marks);
        }),
      );
    };
    requestAnimationFrame(poll);
  });
}

const samples = {};
for (let i = 1; i <= runs; i++) {
  const w = await openOnGeneratedBudget();
  try {
    await w.browser.setTimeout({ script: 600000 });
    await w.browser.execute(bundles.base);
    await w.browser.execute(bundles.now);
    const r = await w.browser.executeAsync(pageScript(JSON.stringify(i % 2 ? ['base', 'now'] : ['now', 'base'])));
    if (r.error) throw new Error(r.error);
    Object.assign(r, await payeesTimeline(w.browser));
    console.log(
      `run ${i}: ${Object.entries(r)
        .map(([k, v]) => `${k} ${Math.round(v)}`)
        .join(', ')}`,
    );
    for (const [k, v] of Object.entries(r)) (samples[k] ??= []).push(v);
  } finally {
    await w.stop();
  }
}
console.log(`\nmedians over ${runs} windows (ms):`);
for (const [k, v] of Object.entries(samples))
  if (k !== 'rows' && k !== 'bytes')
    console.log(`  ${k}: ${median(v).toFixed(0)} (${Math.min(...v).toFixed(0)}–${Math.max(...v).toFixed(0)})`);
