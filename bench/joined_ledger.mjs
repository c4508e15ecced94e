// The Transactions screen of a joined window against the host's own window,
// in the same run, on the generated 100,000-transaction budget: the host's
// window on a copy of the budget hosting on 127.0.0.1, a second window (its
// own empty budget) paired and signed in to it. With nothing written in
// between, each round opens Transactions from About in the host's
// window and then in the joined one, from the click until the first page's
// rows are painted (window_timing.mjs). The first joined open is the one
// that reads the listing over the network; the later ones find it kept on
// the joined side. Then a round after a write on the host, which makes both
// sides read it anew. Prints every sample and the medians.
// VK_JOINED_RUNS sets the number of quiet rounds (default 5).
// Run: VK_PROGRAM=build/vornkettle-test dbus-run-session -- xvfb-run -a -s
// "-screen 0 1400x900x24" node bench/joined_ledger.mjs
import net from 'node:net';
import { invokeInPage, startApp, tempProfile } from '../ui/e2e/harness.mjs';
import { invokeCore, openOnGeneratedBudget, summary, timeToPaint } from './window_timing.mjs';

const runs = Number(process.env.VK_JOINED_RUNS ?? 5);
const LOOPBACK = { VK_TEST_SHARING_LOOPBACK: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rowsShown = () =>
  document.querySelector('[data-test="transaction-row"]') !== null &&
  document.querySelector('[data-test="busy-overlay"]') === null;

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function ok(browser, command, args = {}) {
  const reply = await invokeInPage(browser, command, args);
  if (reply.ok !== true) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}
async function op(browser, command, args = null) {
  const reply = await ok(browser, 'boundary_invoke', { command, args });
  if (reply.status !== 'ok') throw new Error(`${command}: ${reply.sentence}`);
  return reply.value;
}

// The page's own call of the whole listing, from the call until its
// records are in the page (the core, the hand-off and the decoding).
async function pageCall(browser) {
  return browser.executeAsync((done) => {
    const start = performance.now();
    window.__VK_IPC__.invoke('boundary_invoke', { command: 'get_transactions', args: { filter: {} } }).then(
      () => done(performance.now() - start),
      () => done(-1),
    );
  });
}

// From the About screen, which asks the core for nothing: on a joined
// computer every call waits for the one before it, so a Dashboard left
// loading would be timed too.
async function openTransactions(browser) {
  await browser.$('a[href="/about"]').click();
  await sleep(2500);
  const r = await timeToPaint(browser, () => browser.$('a[href="/transactions"]').click(), rowsShown, {
    timeoutMs: 300000,
  });
  await sleep(300);
  return r.ms;
}

const host = await openOnGeneratedBudget(LOOPBACK);
const joinerProfile = tempProfile();
let joiner;
const samples = { host: [], joinedFirst: [], joinedKept: [], hostAfterWrite: [], joinedAfterWrite: [] };
try {
  const port = await freePort();
  await ok(host.browser, 'start_hosting', { port });
  await op(host.browser, 'create_user', {
    login: 'bench',
    displayName: 'Bench',
    password: 'Bench1234',
    isOwner: true,
    grants: {},
  });
  const code = await ok(host.browser, 'open_pairing');

  invokeCore(joinerProfile, [
    { command: 'init_app' },
    { command: 'set_setting', args: { key: 'user_agreement_accepted', value: 'true' } },
    { command: 'set_setting', args: { key: 'user_agreement_version', value: '1.1' } },
  ]);
  joiner = await startApp(joinerProfile, LOOPBACK);
  await joiner.browser.$('[data-test="sidebar"]').waitForExist({ timeout: 30000 });
  await ok(joiner.browser, 'pair_with_host', {
    request: { address: `127.0.0.1:${port}`, code, label: 'Bench computer' },
  });
  await ok(joiner.browser, 'connect_to_host', { request: { login: 'bench', password: 'Bench1234' } });
  await joiner.browser.refresh();
  await joiner.browser.$('[data-test="sharing-banner"]').waitForExist({ timeout: 30000 });
  // The host has its listing made ahead once it is quiet.
  await sleep(3000);

  for (let i = 0; i < runs; i++) {
    const h = await openTransactions(host.browser);
    const j = await openTransactions(joiner.browser);
    samples.host.push(h);
    (i === 0 ? samples.joinedFirst : samples.joinedKept).push(j);
    const hc = await pageCall(host.browser);
    const jc = await pageCall(joiner.browser);
    (samples.hostCall ??= []).push(hc);
    (samples.joinedCall ??= []).push(jc);
    console.log(
      `round ${i}: host ${h.toFixed(1)} ms, joined ${j.toFixed(1)} ms; page call: host ${hc.toFixed(1)} ms, joined ${jc.toFixed(1)} ms`,
    );
  }
  const account = (await op(host.browser, 'get_accounts'))[0].id;
  await op(host.browser, 'create_transaction', {
    request: {
      account_id: account,
      transaction_type: 'expense',
      amount: '1.00',
      date: '2024-12-31',
      description: 'Bench write',
    },
  });
  const h = await openTransactions(host.browser);
  const j = await openTransactions(joiner.browser);
  samples.hostAfterWrite.push(h);
  samples.joinedAfterWrite.push(j);
  console.log(`after a write: host ${h.toFixed(1)} ms, joined ${j.toFixed(1)} ms`);
} finally {
  await joiner?.stop();
  joinerProfile.remove();
  await host.stop();
}

console.log('\nmedians');
console.log(summary('host window', samples.host));
console.log(summary('joined, first open', samples.joinedFirst, 2000));
if (samples.joinedKept.length) console.log(summary('joined, kept', samples.joinedKept, 2000));
console.log(summary("host's page call", samples.hostCall));
console.log(summary('joined page call (kept)', samples.joinedCall));
console.log(summary('host after a write', samples.hostAfterWrite));
console.log(summary('joined after a write', samples.joinedAfterWrite));
