// The ledger screens on the generated 100,000-transaction budget, in the
// real window (see window_timing.mjs for how each figure is timed). Every
// run starts a fresh window on a fresh copy of the budget and measures:
//   accounts      Dashboard → Accounts until the account cards are painted
//                 (nothing of the ledger loaded yet);
//   transactions  Dashboard → Transactions until the first page's rows are
//                 painted;
//   keystroke     each key typed into the search box ("marke", then five
//                 Backspaces; every key changes the list) until the list
//                 shows the new count;
//   preset        each date preset in turn, then All Time again;
//   selector      an account, a category and a type chosen and set back;
//   page          Next three times, then the button of page 1;
//   accounts-again  Transactions → Accounts with the stores loaded;
//   transactions-again  Accounts → Transactions once more: the listing is
//                 kept in the core and nothing was written, so this is the
//                 kept road; with it, from the page's marks, the click until
//                 the listing's text is in the page (arrived), its parse and
//                 its unpacking (the first open's are printed as well).
// With Transactions first open, the resident set of the program and of its
// web process is read from /proc.
// Prints every sample and, at the end, the median of all runs per figure.
// VK_LEDGER_RUNS sets the number of runs (default 5).
import { readFileSync, readdirSync } from 'node:fs';
import { median, openOnGeneratedBudget, summary, timeToPaint } from './window_timing.mjs';

const runs = Number(process.env.VK_LEDGER_RUNS ?? 5);
const TARGET = {
  accounts: 500,
  transactions: 1500,
  'transactions-again': 1500,
  keystroke: 100,
  preset: 100,
  selector: 100,
  page: 100,
};

// Conditions checked in the page (they run there, not in Node).
const rowsShown = () =>
  document.querySelector('[data-test="transaction-row"]') !== null &&
  document.querySelector('[data-test="busy-overlay"]') === null;
const cardsShown = () =>
  document.querySelector('[data-test="account-card"]') !== null &&
  document.querySelector('[data-test="net-worth-total"]') !== null;
// The list's own summary line (or the empty-list line) and its count:
// changes with every change of what the list holds. Written twice because
// a condition is sent to the page as its own source and can call nothing
// of this file.
const listState = () => {
  const s = document.querySelector('[data-test="showing"]') ?? document.querySelector('[data-test="empty-list"]');
  return `${s ? s.textContent : ''}|${document.querySelector('[data-test="total-count"]')?.textContent}`;
};
const listChangedFrom = (before) => {
  const s = document.querySelector('[data-test="showing"]') ?? document.querySelector('[data-test="empty-list"]');
  return `${s ? s.textContent : ''}|${document.querySelector('[data-test="total-count"]')?.textContent}` !== before;
};
const presetActive = (value) =>
  document.querySelector(`[data-test="preset-${value}"]`)?.classList.contains('bg-blue-600') === true;
const firstRowChangedFrom = (before) => {
  const row = document.querySelector('[data-test="transaction-row"]');
  return row !== null && row.getAttribute('data-id') !== before;
};

const samples = {};
// The window's resident sets (MiB) with Transactions open, per process.
const memory = {};
function record(label, r, note = '') {
  (samples[label] ??= []).push(r.ms);
  console.log(
    `  ${label}${note ? ` ${note}` : ''}: ${r.ms.toFixed(1)} ms (state seen at ${r.readyMs.toFixed(1)} ms, started by ${r.startedBy})`,
  );
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function once(i) {
  console.log(`run ${i}`);
  const w = await openOnGeneratedBudget();
  const { browser } = w;
  // The whole list crosses from the core on opening: minutes on a loaded machine.
  const slow = { timeoutMs: 300000 };
  const $ = (sel) => browser.$(sel);
  const state = () => browser.execute(listState);
  try {
    // Let the first screen finish whatever it loads before timing.
    await sleep(1500);

    record('accounts', await timeToPaint(browser, () => $('a[href="/accounts"]').click(), cardsShown));
    await $('a[href="/"]').click();
    await sleep(500);

    await markClick(browser);
    record('transactions', await timeToPaint(browser, () => $('a[href="/transactions"]').click(), rowsShown, slow));
    await stages(browser, 'transactions');
    await sleep(500);
    residentSets(w.profile.data, 'transactions open');

    const search = await $('[data-test="search"]');
    await search.click();
    for (const key of ['m', 'a', 'r', 'k', 'e', '\uE003', '\uE003', '\uE003', '\uE003', '\uE003']) {
      const before = await state();
      record(
        'keystroke',
        await timeToPaint(browser, () => browser.keys(key), listChangedFrom, {
          untilArgs: [before],
        }),
        key === '\uE003' ? '(Backspace)' : `(${key})`,
      );
    }

    for (const preset of ['this-month', 'last-month', 'this-quarter', 'this-year', 'last-year', 'custom', 'all']) {
      record(
        'preset',
        await timeToPaint(browser, () => $(`[data-test="preset-${preset}"]`).click(), presetActive, {
          untilArgs: [preset],
        }),
        `(${preset})`,
      );
    }

    const [accountId, categoryId] = await browser.execute(() => [
      document.querySelector('[data-test="filter-account"] option:nth-child(2)').value,
      document.querySelector('[data-test="filter-category"] option:nth-child(4)').value,
    ]);
    for (const [sel, value] of [
      ['filter-account', accountId],
      ['filter-account', ''],
      ['filter-category', categoryId],
      ['filter-category', ''],
      ['filter-type', 'income'],
      ['filter-type', ''],
    ]) {
      const before = await state();
      record(
        'selector',
        await timeToPaint(browser, () => $(`[data-test="${sel}"]`).selectByAttribute('value', value), listChangedFrom, {
          untilArgs: [before],
        }),
        `(${sel} = ${value || 'all'})`,
      );
    }

    for (const button of ['page-next', 'page-next', 'page-next', 'page-1']) {
      const first = await browser.execute(() =>
        document.querySelector('[data-test="transaction-row"]').getAttribute('data-id'),
      );
      const act =
        button === 'page-1'
          ? async () => (await pageButton(browser, '1')).click()
          : () => $(`[data-test="${button}"]`).click();
      record(
        'page',
        await timeToPaint(browser, act, firstRowChangedFrom, {
          untilArgs: [first],
        }),
        `(${button})`,
      );
    }

    record('accounts-again', await timeToPaint(browser, () => $('a[href="/accounts"]').click(), cardsShown));
    await sleep(500);

    await markClick(browser);
    record(
      'transactions-again',
      await timeToPaint(browser, () => $('a[href="/transactions"]').click(), rowsShown, slow),
    );
    await stages(browser, 'transactions-again');
  } finally {
    await w.stop();
  }
}

// The resident set (VmRSS, MiB) of the window's processes, the program and
// WebKit's web process, found by the data folder in their environment.
function residentSets(dataDir, label) {
  const mine = `VORNKETTLE_DATA_DIR=${dataDir}`;
  const sizes = {};
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(mine)) continue;
      const status = readFileSync(`/proc/${pid}/status`, 'latin1');
      const name = /^Name:\s*(.*)$/m.exec(status)[1];
      const kib = Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
      const kind = name.startsWith('vornkettle') ? 'program' : name.startsWith('WebKitWebProces') ? 'web' : null;
      if (kind) sizes[kind] = (sizes[kind] ?? 0) + kib / 1024;
    } catch {
      // a process that ended meanwhile, or not ours to read
    }
  }
  for (const [k, v] of Object.entries(sizes)) (memory[k] ??= []).push(v);
  console.log(
    `  memory with ${label}: ${Object.entries(sizes)
      .map(([k, v]) => `${k} ${v.toFixed(0)} MiB`)
      .join(', ')}`,
  );
}

// The page marks the click (the first pointer event after this) beside the
// shim's marks of a long reply (vk-reply-arrived, -parsed, -unpacked).
function markClick(browser) {
  return browser.execute(() => {
    performance.clearMarks();
    document.addEventListener('pointerdown', () => performance.mark('vk-click'), { once: true, capture: true });
  });
}

async function stages(browser, label) {
  const m = Object.fromEntries(
    await browser.execute(() => performance.getEntriesByType('mark').map((e) => [e.name, e.startTime])),
  );
  if (m['vk-click'] === undefined || m['vk-reply-arrived'] === undefined) return;
  const parts = {
    arrived: m['vk-reply-arrived'] - m['vk-click'],
    parse: m['vk-reply-parsed'] - m['vk-reply-arrived'],
    unpack: m['vk-reply-unpacked'] - m['vk-reply-parsed'],
  };
  for (const [k, v] of Object.entries(parts)) (samples[`${label}.${k}`] ??= []).push(v);
  console.log(
    `  ${label} stages: ${Object.entries(parts)
      .map(([k, v]) => `${k} ${v.toFixed(0)} ms`)
      .join(', ')}`,
  );
}

async function pageButton(browser, label) {
  for (const b of await browser.$$('[data-test="page-button"]')) if ((await b.getText()) === label) return b;
  throw new Error(`no button for page ${label}`);
}

for (let i = 1; i <= runs; i++) await once(i);

console.log(`\nmedians over ${runs} runs (every sample of every run):`);
for (const [label, values] of Object.entries(samples)) console.log(summary(label, values, TARGET[label]));
for (const [k, v] of Object.entries(memory))
  console.log(`memory.${k}: median ${median(v).toFixed(0)} MiB over ${v.length}`);
console.log("medians of the runs' own medians:");
for (const [label, values] of Object.entries(samples)) {
  const per = values.length / runs;
  const perRun = Array.from({ length: runs }, (_, i) => median(values.slice(i * per, (i + 1) * per)));
  console.log(`  ${label}: ${perRun.map((v) => v.toFixed(0)).join(' / ')} ms`);
}
