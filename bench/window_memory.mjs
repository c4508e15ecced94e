// Where the window's memory goes at the generated budget, with Transactions
// open, beside the platform's floor: a bare GTK window with a web view
// (bench/startup_floor) started alone on the same machine in the same run.
//
// Each run opens a fresh window on a fresh copy of the budget, lets the
// first screen settle (1.5 s), opens Transactions, waits for its rows and
// then VK_MEMORY_SETTLE_MS (4,000) for the listing made ahead and any
// trimming after it, and reads, for the program and for its web process,
// the resident set from /proc/<pid>/status and its parts from
// /proc/<pid>/smaps: the allocator's heaps (anonymous memory), the reply's
// memory file and other shared memory, the budget's file (the store's map),
// the libraries and the rest. The floor is read the same way once its page
// is painted and VK_MEMORY_SETTLE_MS has passed.
//
//   VK_PROGRAM       the test build (default build/vornkettle-test)
//   VK_FLOOR         the bare window (default build/bench/vk-startup-floor)
//   VK_MEMORY_RUNS   windows of each (default 3)
//   VK_BENCH_BUDGET_DIR  the budget (default build/bench-budget)
// Prints every run and the medians; "share above the floor" is the window's
// program + web process less the floor's two.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { programEnv, tempProfile } from '../ui/e2e/harness.mjs';
import { BUILD, median, openOnGeneratedBudget, timeToPaint } from './window_timing.mjs';

const runs = Number(process.env.VK_MEMORY_RUNS ?? 3);
const settleMs = Number(process.env.VK_MEMORY_SETTLE_MS ?? 4000);
const floorProgram = process.env.VK_FLOOR ?? path.join(BUILD, 'bench/vk-startup-floor');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const rowsShown = () =>
  document.querySelector('[data-test="transaction-row"]') !== null &&
  document.querySelector('[data-test="busy-overlay"]') === null;

// The processes whose environment names this data folder, by kind.
function processesOf(dataDir) {
  const mine = `VORNKETTLE_DATA_DIR=${dataDir}`;
  const found = [];
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(mine)) continue;
      const name = /^Name:\s*(.*)$/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1];
      const kind = name.startsWith('WebKitWebProces')
        ? 'web'
        : name.startsWith('WebKitNetworkPr')
          ? null
          : name.startsWith('vornkettle') || name.startsWith('vk-startup')
            ? 'program'
            : null;
      if (kind) found.push({ pid, kind });
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

// MiB of one process: its resident set and where it lies.
function split(pid, dataDir) {
  const status = readFileSync(`/proc/${pid}/status`, 'latin1');
  const kib = (key) => Number(new RegExp(`^${key}:\\s*(\\d+)`, 'm').exec(status)?.[1] ?? 0);
  const parts = { rss: kib('VmRSS'), heap: 0, shared: 0, budget: 0, libraries: 0, other: 0 };
  let name = '';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'latin1').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      name = head[1];
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (!rss) continue;
    const n = Number(rss[1]);
    if (name === '' || name === '[heap]' || name === '[stack]' || name.startsWith('[anon')) parts.heap += n;
    else if (name.startsWith('/memfd:') || name.startsWith('/dev/shm') || name.includes('SYSV')) parts.shared += n;
    else if (name.startsWith(dataDir)) parts.budget += n;
    else if (/\.so(\.|$)/.test(name)) parts.libraries += n;
    else parts.other += n;
  }
  return Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, v / 1024]));
}

function read(dataDir) {
  const sizes = {};
  for (const { pid, kind } of processesOf(dataDir)) {
    const s = split(pid, dataDir);
    sizes[kind] ??= { rss: 0, heap: 0, shared: 0, budget: 0, libraries: 0, other: 0 };
    for (const [k, v] of Object.entries(s)) sizes[kind][k] += v;
  }
  return sizes;
}

const shown = (s) =>
  `${s.rss.toFixed(0)} MiB (heap ${s.heap.toFixed(1)}, shared ${s.shared.toFixed(1)}, budget file ${s.budget.toFixed(1)}, libraries ${s.libraries.toFixed(1)}, other ${s.other.toFixed(1)})`;

const samples = {};
function note(label, sizes) {
  for (const [kind, s] of Object.entries(sizes)) {
    console.log(`  ${label} ${kind}: ${shown(s)}`);
    for (const [k, v] of Object.entries(s)) (samples[`${label}.${kind}.${k}`] ??= []).push(v);
  }
  const total = Object.values(sizes).reduce((n, s) => n + s.rss, 0);
  (samples[`${label}.total`] ??= []).push(total);
  console.log(`  ${label} total: ${total.toFixed(0)} MiB`);
}

// The bare window, started as a user starts a program; read once its page
// has painted (its probe appends a line to VK_FIRST_PAINT_LOG).
async function floorOnce() {
  const profile = tempProfile();
  const paintLog = path.join(profile.root, 'first-paint.jsonl');
  const child = spawn(floorProgram, [], {
    env: programEnv(profile, { VK_FIRST_PAINT_LOG: paintLog }),
    stdio: 'ignore',
    detached: true,
  });
  try {
    const end = Date.now() + 60000;
    while (!existsSync(paintLog) || readFileSync(paintLog, 'utf8').trim() === '') {
      if (Date.now() > end || child.exitCode !== null) throw new Error('the bare window never painted');
      await sleep(20);
    }
    await sleep(settleMs);
    note('floor', read(profile.data));
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await sleep(500);
    profile.remove();
  }
}

async function windowOnce() {
  const w = await openOnGeneratedBudget();
  try {
    await sleep(1500);
    note('up', read(w.profile.data));
    const r = await timeToPaint(w.browser, () => w.browser.$('a[href="/transactions"]').click(), rowsShown, {
      timeoutMs: 300000,
    });
    console.log(`  transactions opened: ${r.ms.toFixed(0)} ms`);
    (samples['transactions.ms'] ??= []).push(r.ms);
    await sleep(settleMs);
    note('transactions', read(w.profile.data));
  } finally {
    await w.stop();
  }
}

for (let i = 1; i <= runs; i++) {
  console.log(`run ${i}`);
  await floorOnce();
  await windowOnce();
}

console.log(`\nmedians over ${runs} runs:`);
for (const [label, values] of Object.entries(samples))
  console.log(`  ${label}: ${median(values).toFixed(1)} (${values.map((v) => v.toFixed(0)).join(', ')})`);
const share = samples['transactions.total'].map((t, i) => t - samples['floor.total'][i]);
console.log(`  share above the floor: ${median(share).toFixed(1)} MiB (${share.map((v) => v.toFixed(0)).join(', ')})`);
