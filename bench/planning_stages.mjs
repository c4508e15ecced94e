// The stages of a Payees search keystroke and of a calendar month change,
// on the generated 100,000-transaction budget in the real window (the test
// build under WebKitWebDriver, the real core). bench/planning_screens.mjs
// gives the whole figures; this shows where each one goes. In the page:
//   search   one keystroke in the payee search ("coffee", then back to
//            ""), timed from the input event:
//              late     how much later than its 200 ms the search's timer
//                       ran;
//              flush    from the timer to the end of Vue's update: the
//                       search of the groups, the render and the patch of
//                       the rows;
//              layout   style and layout of the patched page, forced right
//                       after;
//              wait     from there to the next animation frame;
//              frame    that frame's rendering (paint), to a task queued
//                       from its callback;
//              total    from the keystroke to that task, less the 200 ms;
//              floor    for comparison, one changed text of the screen (the
//                       summary card's title, put back after) to the second
//                       frame after it, as planning_screens.mjs waits: what
//                       any repaint of this screen costs in this window.
//   month    "prev" and "next" in turn in the calendar's transactions mode
//            (from December 2024, the budget's last month):
//              click    the click's own task: the grid drawing the new
//                       month (bare, or with the items of a range read
//                       ahead);
//              posted   when get_calendar_events was posted, from the
//                       click;
//              call     that call, from its post until its script
//                       message's answer reached the page (a reply of
//                       256 KiB or more comes apart from that answer,
//                       through the page's extension, and may come later);
//              items    from the later of the reply and the end of the
//                       click to the new month's items in the grid;
//              frames   the two animation frames after them;
//              total    from the click to the second frame.
// The calls are seen by wrapping the window's message handler, as the page
// posts to it. Run: VK_PROGRAM=build/vornkettle-test dbus-run-session --
// xvfb-run -a -s "-screen 0 1400x900x24" node bench/planning_stages.mjs
// (VK_STAGES_RUNS: keystrokes and month changes of each kind, 5 by default).
import { median, openCalendarAtLastMonth, openOnGeneratedBudget } from './window_timing.mjs';

const runs = Number(process.env.VK_STAGES_RUNS ?? 5);
const samples = {};
const record = (group, values) => {
  for (const [k, v] of Object.entries(values)) (samples[`${group}.${k}`] ??= []).push(v);
  console.log(
    `${group}: ${Object.entries(values)
      .map(([k, v]) => `${k} ${v.toFixed(1)}`)
      .join(', ')}`,
  );
};

const w = await openOnGeneratedBudget();
const browser = w.browser;
try {
  await browser.setTimeout({ script: 180000 });
  await browser.execute(() => {
    const handler = window.webkit.messageHandlers.vk;
    const post = handler.postMessage.bind(handler);
    window.__vkCalls = [];
    handler.postMessage = (message) => {
      const call = { command: JSON.parse(message).args?.command, posted: performance.now(), replied: null };
      window.__vkCalls.push(call);
      return post(message).then((reply) => {
        call.replied = performance.now();
        return reply;
      });
    };
  });

  await browser.$('a[href="/payees"]').click();
  await browser.$('[data-test="payee-row"]').waitForExist({ timeout: 120000 });
  // Let the page settle after taking in 100,000 transactions.
  await new Promise((r) => setTimeout(r, 5000));
  for (let i = 0; i < runs * 2; i++) {
    const t = await browser.executeAsync(
      (word, done) => {
        const input = document.querySelector('[data-test="payee-search"]');
        const o = {};
        const setTimer = window.setTimeout;
        // The screen's own 200 ms timer, wrapped to see when it runs and when
        // the update it starts is done (a microtask queued after Vue's).
        window.setTimeout = (fn, ms, ...rest) => {
          if (ms !== 200) return setTimer(fn, ms, ...rest);
          window.setTimeout = setTimer;
          o.armed = performance.now();
          return setTimer(() => {
            o.fired = performance.now();
            fn();
            queueMicrotask(() => {
              o.flushed = performance.now();
              document.body.getBoundingClientRect();
              o.laidOut = performance.now();
              requestAnimationFrame(() => {
                o.frame = performance.now();
                const channel = new MessageChannel();
                channel.port1.onmessage = () => done({ ...o, painted: performance.now() });
                channel.port2.postMessage(null);
              });
            });
          }, ms);
        };
        o.start = performance.now();
        input.value = word;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      },
      i % 2 ? '' : 'coffee',
    );
    const floor = await browser.executeAsync((done) => {
      const title = document.querySelector('[data-test="total-payees"] p');
      const text = title.textContent;
      const start = performance.now();
      title.textContent = `${text} `;
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const ms = performance.now() - start;
          title.textContent = text;
          done(ms);
        }),
      );
    });
    record('search', {
      late: t.fired - t.armed - 200,
      flush: t.flushed - t.fired,
      layout: t.laidOut - t.flushed,
      wait: t.frame - t.laidOut,
      frame: t.painted - t.frame,
      total: t.painted - t.start - 200,
      floor,
    });
  }

  await openCalendarAtLastMonth(browser);
  await new Promise((r) => setTimeout(r, 2000));
  let [y, m] = [2024, 12];
  for (let i = 0; i < runs * 2; i++) {
    const back = i % 2 === 0;
    const [ny, nm] = back ? (m === 1 ? [y - 1, 12] : [y, m - 1]) : m === 12 ? [y + 1, 1] : [y, m + 1];
    const ready = `[data-date="${ny}-${String(nm).padStart(2, '0')}-15"] .fc-event`;
    const t = await browser.executeAsync(
      (button, ready, done) => {
        window.__vkCalls = [];
        const o = {};
        const seen = () => {
          o.seen = performance.now();
          requestAnimationFrame(() =>
            requestAnimationFrame(() => done({ ...o, end: performance.now(), calls: window.__vkCalls })),
          );
        };
        o.start = performance.now();
        document.querySelector(button).click();
        o.clicked = performance.now();
        if (document.querySelector(ready)) return seen();
        const observer = new MutationObserver(() => {
          if (!document.querySelector(ready)) return;
          observer.disconnect();
          seen();
        });
        observer.observe(document.querySelector('[data-test="calendar-grid"]'), { childList: true, subtree: true });
      },
      back ? '.fc-prev-button' : '.fc-next-button',
      ready,
    );
    const call = t.calls.find((c) => c.command === 'get_calendar_events');
    const replied = call?.replied ?? t.seen;
    record('month', {
      click: t.clicked - t.start,
      posted: call ? call.posted - t.start : NaN,
      call: call ? replied - call.posted : NaN,
      items: t.seen - Math.max(replied, t.clicked),
      frames: t.end - t.seen,
      total: t.end - t.start,
    });
    [y, m] = [ny, nm];
  }
} finally {
  await w.stop();
}
console.log('\nmedians (ms):');
for (const [k, v] of Object.entries(samples))
  console.log(`  ${k}: ${median(v).toFixed(1)} (${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)})`);
