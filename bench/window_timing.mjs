// Timing screens in the real window, for the screen benchmarks beside this
// file. Two pieces:
//
//   openOnGeneratedBudget()  starts the test build of the program through
//     WebKitWebDriver (as the end-to-end tests do) on a copy of the generated
//     100,000-transaction budget that vk_bench builds (build/bench-budget/),
//     with the agreement accepted, and waits for the sidebar.
//
//   timeToPaint(browser, act, until)  measures one user action inside the
//     page: the clock starts at the first input event the action raises
//     (pointer, mouse, key, input or change, as the page sees it); from then
//     on every animation frame checks `until` before the frame is rendered,
//     and the first frame in which it holds is the one that paints the
//     awaited state. A task queued from that check runs once the frame's
//     style, layout and paint are done, and stops the clock. No WebDriver
//     round trip is inside the measured span.
//
// `until` is a function that runs in the page (it cannot see Node's
// variables; give it values through `untilArgs`) and returns true once the
// screen shows what the action asked for: rows in the DOM, a loading overlay
// gone, a text changed.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { startApp, tempProfile } from '../ui/e2e/harness.mjs';

const ROOT = path.resolve(import.meta.dirname, '..');
export const BUILD = path.resolve(process.env.VK_BUILD ?? path.join(ROOT, 'build'));
export const BUDGET_DIR = process.env.VK_BENCH_BUDGET_DIR || path.join(BUILD, 'bench-budget');
const INVOKE = process.env.VK_INVOKE ?? path.join(BUILD, 'tools/vk-invoke');

// Runs lines of core commands against the profile's budget through vk-invoke.
export function invokeCore(profile, lines) {
  return execFileSync(INVOKE, [], {
    input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n',
    env: { ...process.env, VORNKETTLE_DATA_DIR: profile.data, HOME: profile.home },
  }).toString();
}

export function generatedBudgetFile() {
  const file = path.join(BUDGET_DIR, 'vornkettle.db');
  if (!existsSync(path.join(BUDGET_DIR, 'generated.stamp')) || !existsSync(file)) {
    throw new Error(
      `no generated budget in ${BUDGET_DIR}: build it first with ` +
        `"${path.join(BUILD, 'vk_bench')} --benchmark_filter=BM_ListOneMonth"`,
    );
  }
  return file;
}

// A window on a fresh copy of the generated budget. stop() closes the
// window and removes the copy.
// extraEnv is passed to the program (see ui/e2e/harness.mjs).
export async function openOnGeneratedBudget(extraEnv = {}) {
  const source = generatedBudgetFile();
  const profile = tempProfile();
  try {
    mkdirSync(profile.data, { recursive: true });
    copyFileSync(source, path.join(profile.data, 'vornkettle.db'));
    invokeCore(profile, [
      { command: 'init_app' },
      { command: 'set_setting', args: { key: 'user_agreement_accepted', value: 'true' } },
      { command: 'set_setting', args: { key: 'user_agreement_version', value: '1.1' } },
    ]);
    const app = await startApp(profile, extraEnv);
    await app.browser.$('[data-test="sidebar"]').waitForExist({ timeout: 30000 });
    return {
      app,
      browser: app.browser,
      profile,
      async stop() {
        await app.stop();
        profile.remove();
      },
    };
  } catch (e) {
    profile.remove();
    throw e;
  }
}

const START_EVENTS = ['pointerdown', 'mousedown', 'keydown', 'input', 'change', 'click'];

// Arms the page: the first input event after this starts the clock, and
// from then on every frame checks `until` before it is rendered. The frame
// whose check first holds is the one that paints the awaited state; a task
// queued from that check runs after the frame's rendering and stops the
// clock.
async function arm(browser, until, untilArgs, timeoutMs) {
  const script = `
    const [events, untilArgs, timeoutMs] = arguments;
    const until = ${until.toString()};
    const state = { start: null, type: null, result: null, waiters: [] };
    window.__vkTiming = state;
    const finish = (result) => {
      state.result = result;
      for (const w of state.waiters) w(result);
    };
    const onEvent = (e) => {
      if (state.start !== null) return;
      state.start = performance.now();
      state.type = e.type;
      for (const t of events) window.removeEventListener(t, onEvent, true);
    };
    for (const t of events) window.addEventListener(t, onEvent, true);
    const armed = performance.now();
    const check = () => {
      if (state.start !== null) {
        let ok = false;
        try { ok = !!until(...untilArgs); } catch (e) { ok = false; }
        if (ok) {
          const ready = performance.now();
          const channel = new MessageChannel();
          channel.port1.onmessage = () =>
            finish({ ms: performance.now() - state.start, readyMs: ready - state.start, startedBy: state.type });
          channel.port2.postMessage(null);
          return;
        }
      }
      if (performance.now() - armed > timeoutMs) {
        finish({ error: state.start === null ? 'the action raised no input event' : 'the screen never reached the awaited state' });
        return;
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`;
  await browser.execute(script, START_EVENTS, untilArgs, timeoutMs);
}

// Asked again every minute: one WebDriver request is given up after two (a
// million transactions opened on a loaded machine took longer).
async function result(browser) {
  for (;;) {
    const r = await browser.executeAsync((done) => {
      const state = window.__vkTiming;
      if (state.result) return done(state.result);
      state.waiters.push(done);
      setTimeout(() => done(null), 60000);
    });
    if (r === null) continue;
    if (r.error) throw new Error(r.error);
    return r;
  }
}

// Measures one action: `act` performs it through WebDriver (a click, keys,
// a choice in a select); resolves to {ms, readyMs, startedBy}: ms from the
// page's first input event to the end of the frame that painted the state
// `until` awaits, readyMs to the check that first saw it.
export async function timeToPaint(browser, act, until, { untilArgs = [], timeoutMs = 30000 } = {}) {
  await browser.setTimeout({ script: timeoutMs + 5000 });
  await arm(browser, until, untilArgs, timeoutMs);
  await act();
  return result(browser);
}

// Opens the calendar from the sidebar, waits for its first load, and steps
// it back to December 2024, the generated budget's last month.
export async function openCalendarAtLastMonth(browser) {
  await browser.$('a[href="/calendar"]').click();
  await browser.$('.fc-prev-button').waitForExist({ timeout: 30000 });
  await browser.$('[data-test="calendar-loading"]').waitForExist({ reverse: true, timeout: 30000 });
  const months = (new Date().getFullYear() - 2024) * 12 + new Date().getMonth() - 11;
  for (let i = 0; i < months; i++) await browser.$('.fc-prev-button').click();
  await browser.waitUntil(async () => (await browser.$('.fc-toolbar-title').getText()) === 'December 2024', {
    timeout: 30000,
  });
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// One line of figures: median, range and the number of samples.
export function summary(label, samples, targetMs) {
  const m = median(samples);
  const verdict =
    targetMs === undefined
      ? ''
      : m <= targetMs
        ? `  (target ${targetMs} ms: met)`
        : `  (target ${targetMs} ms: NOT met)`;
  return `${label}: median ${m.toFixed(1)} ms, ${Math.min(...samples).toFixed(1)}–${Math.max(...samples).toFixed(1)} ms over ${samples.length}${verdict}`;
}
