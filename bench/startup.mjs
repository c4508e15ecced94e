// Start-up time of the program: from the process's start to the first
// contentful paint of the page, which is the shell's first screen (the page
// body holds only the empty mount element until the shell renders). Runs the
// real program under WebKitWebDriver several times on a fresh HOME and data
// folder each and prints every run and the median.
import { readFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { startApp, tempProfile } from '../ui/e2e/harness.mjs'

const runs = Number(process.env.VK_STARTUP_RUNS ?? 7)
const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())
const bootMs = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))[1]) * 1000

// The program's start as epoch milliseconds (10 ms resolution).
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
  return bootMs + (Number(fields[19]) / ticks) * 1000
}

function programPid() {
  const out = execFileSync('pgrep', ['-n', '-f', '^' + process.env.VK_PROGRAM]).toString().trim()
  return Number(out)
}

// One HOME and data folder for all runs: the first start is a cold one, the
// others start as the program usually does, on existing folders.
const profile = tempProfile()
const samples = []
for (let i = 0; i < runs; i++) {
  const app = await startApp(profile)
  try {
    const pid = programPid()
    const paintedAt = await app.browser.executeAsync((done) => {
      const find = () => {
        const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')
        if (fcp && document.querySelector('#app > *')) done([performance.timeOrigin, performance.timeOrigin + fcp.startTime])
        else setTimeout(find, 10)
      }
      find()
    })
    const start = processStartMs(pid)
    const ms = paintedAt[1] - start
    samples.push(ms)
    console.log(`run ${i + 1}: ${ms.toFixed(0)} ms (page navigation began at ${(paintedAt[0] - start).toFixed(0)} ms)`)
  } finally {
    await app.stop()
  }
}
profile.remove()
samples.sort((a, b) => a - b)
const median = samples[Math.floor(samples.length / 2)]
console.log(`startup median: ${median.toFixed(0)} ms over ${runs} runs (limit 1500 ms)`)
process.exit(median < 1500 ? 0 : 1)
