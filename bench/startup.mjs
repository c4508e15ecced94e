// Start-up time of the program as a user meets it: from the moment the
// process is started to the first paint of the shell's first screen (the
// first contentful paint once the mount element has content). The test
// build logs that paint, as the page reports it, to VK_FIRST_PAINT_LOG; no
// driver or automation session is involved. Two figures:
//   fresh  a new HOME and data folder for every run: no caches, the
//          agreement is the first screen;
//   warm   one HOME and data folder with the agreement accepted, started
//          once beforehand: the layout is the first screen.
// Prints every run, where it spent its time (with the page's own marks of
// its stages, in milliseconds after navigation), and the medians. With
// VK_STARTUP_FLOOR set, VK_PROGRAM is the bare window of bench/startup_floor:
// it has no agreement, so "warm" is only a profile started once before.
import { execFileSync } from 'node:child_process';
import { launchProgram, tempProfile } from '../ui/e2e/harness.mjs';

const runs = Number(process.env.VK_STARTUP_RUNS ?? 7);
const TARGET = { fresh: 1200, warm: 800 };
const floor = Boolean(process.env.VK_STARTUP_FLOOR);

async function once(profile, label, i) {
  const program = launchProgram(profile);
  try {
    const paint = await program.firstPaint();
    const ms = paint.first_paint_epoch_ms - program.startedAt;
    const navigation = paint.navigation_epoch_ms - program.startedAt;
    const marks = Object.fromEntries(paint.marks ?? []);
    const stages = Object.entries(marks).map(([name, at]) => `${name.replace(/^vk-/, '')} ${at}`);
    console.log(
      `${label} run ${i}: ${ms.toFixed(0)} ms to the first paint of the ${paint.screen} ` +
        `(page navigation began at ${navigation.toFixed(0)} ms, painted ${(ms - navigation).toFixed(0)} ms later` +
        `${stages.length ? `; after navigation: ${stages.join(', ')}` : ''})`,
    );
    return { ms, navigation, marks };
  } finally {
    await program.stop();
  }
}

// WebKit's processes outlive the program by a moment and may still be
// writing their caches into the profile; on a loaded machine that can take
// longer than the profile's own removal retries.
async function removeProfile(profile) {
  for (let attempt = 0; ; attempt++) {
    try {
      profile.remove();
      return;
    } catch (error) {
      if (attempt >= 20) throw error;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function acceptAgreement(profile) {
  const lines = [
    { command: 'init_app' },
    { command: 'set_setting', args: { key: 'user_agreement_accepted', value: 'true' } },
    { command: 'set_setting', args: { key: 'user_agreement_version', value: '1.1' } },
    { command: 'set_setting', args: { key: 'user_agreement_accepted_at', value: new Date().toISOString() } },
  ];
  execFileSync(process.env.VK_INVOKE, [], {
    input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n',
    env: { ...process.env, VORNKETTLE_DATA_DIR: profile.data, HOME: profile.home },
  });
}

const results = {};
const fresh = [];
for (let i = 1; i <= runs; i++) {
  const profile = tempProfile();
  try {
    fresh.push(await once(profile, 'fresh', i));
  } finally {
    await removeProfile(profile);
  }
}
results.fresh = fresh;

const profile = tempProfile();
try {
  if (!floor) acceptAgreement(profile);
  await once(profile, 'warm-up', 0);
  const warm = [];
  for (let i = 1; i <= runs; i++) warm.push(await once(profile, 'warm', i));
  results.warm = warm;
} finally {
  await removeProfile(profile);
}

for (const [label, samples] of Object.entries(results)) {
  const ms = median(samples.map((s) => s.ms));
  const nav = median(samples.map((s) => s.navigation));
  const after = median(samples.map((s) => s.ms - s.navigation));
  const names = [...new Set(samples.flatMap((s) => Object.keys(s.marks)))];
  const stages = names.map(
    (n) => `${n.replace(/^vk-/, '')} ${median(samples.map((s) => s.marks[n] ?? NaN)).toFixed(0)}`,
  );
  console.log(
    `${label} median: ${ms.toFixed(0)} ms over ${samples.length} runs (navigation began at ${nav.toFixed(0)} ms, ` +
      `painted ${after.toFixed(0)} ms after it${stages.length ? `; stages after navigation: ${stages.join(', ')}` : ''}); ` +
      `target ${TARGET[label]} ms`,
  );
}
