// Drives the real program window through WebKitWebDriver. Each app gets a
// driver of its own, started with the environment the program should see
// (a temporary HOME and data folder), so tests never touch the user's data.
//
// The program is the test build (build/vornkettle-test, compiled with
// VK_TEST_HOOKS), which answers native file dialogs from a file instead of
// showing GTK's chooser: VK_TEST_DIALOG_ANSWERS names a file of JSON lines,
// and each dialog that opens (open, save, or the save dialog of a download)
// takes the next unread line:
//   {"path": "/abs/path"}        open or save: that path
//   {"paths": ["/a", "/b"]}      open with `multiple`: those paths
//   {"cancel": true}             the user cancelled
// Lines are never re-read, so answers may be appended while the program
// runs; a dialog that finds no unread line is cancelled. An answered path
// counts exactly like one the user chose (the file commands accept it).
// VK_TEST_DIALOG_LOG names a file where each dialog appends one JSON line of
// what it was asked: {kind, title, defaultPath, currentName, multiple,
// directory, filters, answer}. startApp() sets both up; use
// answerNextDialog(app, path), answerNextDialogPaths(app, paths),
// cancelNextDialog(app) and dialogLog(app).
//
// Links the window would open in the system's browser are not opened: the
// test build appends each to the file VK_TEST_OPENED_LINKS names, one JSON
// line {"uri"}; startApp() sets it up and openedLinks(app) reads it.
//
// Screenshots go through screenshot() below: the window paints without the GL
// compositor at first (and for good where there is no GPU), and then
// WebKitWebDriver's screenshot waits for a next
// frame that an idle page never draws (it hung in each of three tries right
// after the window had settled; with a change on the page during the wait it
// returned within 100–190 ms).
import { spawn } from 'node:child_process'
import { appendFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { remote } from 'webdriverio'

export const PROGRAM = process.env.VK_PROGRAM ?? path.resolve(import.meta.dirname, '../../build/vornkettle-test')

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

async function waitForPort(port, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.end()
        resolve(true)
      })
      socket.once('error', () => resolve(false))
    })
    if (ok) return
    await new Promise((r) => setTimeout(r, 50))
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`)
}

// A fresh HOME and data folder, removed by the returned function.
export function tempProfile() {
  const root = mkdtempSync(path.join(os.tmpdir(), 'vk-e2e-'))
  const profile = { root, home: path.join(root, 'home'), data: path.join(root, 'data') }
  return { ...profile, remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }) }
}

// The environment the program sees in a profile, plus `extraEnv` (an
// undefined value removes a variable).
export function programEnv(profile, extraEnv = {}) {
  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_CONFIG_HOME: path.join(profile.home, '.config'),
    XDG_DATA_HOME: path.join(profile.home, '.local/share'),
    XDG_CACHE_HOME: path.join(profile.home, '.cache'),
    VORNKETTLE_DATA_DIR: profile.data,
    VORNKETTLE_NO_KEYCHAIN: '1',
  }
  for (const [key, value] of Object.entries(extraEnv)) {
    if (value === undefined) delete env[key]
    else env[key] = value
  }
  return env
}

// Starts the program as a user would, without the driver or --automation.
// The test build appends the shell's first paint to VK_FIRST_PAINT_LOG;
// firstPaint() waits for that line. stop() ends the program and then its
// process group: WebKit's web and network processes can outlive the program
// for a while, still writing their caches into the profile.
export function launchProgram(profile, extraEnv = {}, args = []) {
  const stamp = `${Date.now()}-${Math.random().toString(36).slice(2, 8)}`
  const paintLog = path.join(profile.root, `first-paint-${stamp}.jsonl`)
  const startedAt = Date.now()
  const child = spawn(PROGRAM, args, {
    env: programEnv(profile, { VK_FIRST_PAINT_LOG: paintLog, ...extraEnv }),
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) => child.once('exit', resolve))
  async function firstPaint(timeoutMs = 20000) {
    const end = Date.now() + timeoutMs
    while (Date.now() < end) {
      if (existsSync(paintLog)) {
        const line = readFileSync(paintLog, 'utf8')
          .split('\n')
          .find((l) => l.trim() !== '')
        if (line) return JSON.parse(line)
      }
      if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}): ${stderr}`)
      await new Promise((r) => setTimeout(r, 10))
    }
    throw new Error(`no first paint within ${timeoutMs} ms: ${stderr}`)
  }
  const group = (signal) => {
    try {
      process.kill(-child.pid, signal)
      return true
    } catch {
      return false
    }
  }
  async function stop() {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
    await exited
    group('SIGTERM')
    const end = Date.now() + 5000
    while (group(0) && Date.now() < end) await new Promise((r) => setTimeout(r, 50))
    group('SIGKILL')
  }
  return { child, startedAt, firstPaint, stop, stderr: () => stderr }
}

// `extraEnv` adds to (or, with undefined values, removes from) the
// program's environment.
export async function startApp(profile, extraEnv = {}) {
  const port = await freePort()
  const stamp = `${Date.now()}-${Math.random().toString(36).slice(2, 8)}`
  const answers = path.join(profile.root, `dialog-answers-${stamp}.jsonl`)
  const dialogs = path.join(profile.root, `dialog-log-${stamp}.jsonl`)
  const links = path.join(profile.root, `opened-links-${stamp}.jsonl`)
  writeFileSync(answers, '')
  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_CONFIG_HOME: path.join(profile.home, '.config'),
    XDG_DATA_HOME: path.join(profile.home, '.local/share'),
    XDG_CACHE_HOME: path.join(profile.home, '.cache'),
    VORNKETTLE_DATA_DIR: profile.data,
    VORNKETTLE_NO_KEYCHAIN: '1',
    // The GPU shader cache would outlive the window in the temporary HOME.
    MESA_SHADER_CACHE_DISABLE: 'true',
    VK_TEST_DIALOG_ANSWERS: answers,
    VK_TEST_DIALOG_LOG: dialogs,
    VK_TEST_OPENED_LINKS: links,
  }
  for (const [key, value] of Object.entries(extraEnv)) {
    if (value === undefined) delete env[key]
    else env[key] = value
  }
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] })
  let driverLog = ''
  driver.stderr.on('data', (d) => (driverLog += d))
  try {
    await waitForPort(port)
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: PROGRAM, args: ['--automation'] },
      },
    })
    const stop = async () => {
      try {
        await browser.deleteSession()
      } catch {
        // The window may already be closed.
      }
      driver.kill()
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)))
    }
    return { browser, stop, driverLog: () => driverLog, dialogFiles: { answers, log: dialogs, links } }
  } catch (e) {
    driver.kill()
    throw new Error(`${e.message}\n${driverLog}`)
  }
}

// A screenshot of the window as it is, as PNG bytes. WebKitWebDriver's
// screenshot waits for the window's next frame, and the window (painted
// without the GL compositor) draws one only when something on the page
// changes: an idle page would keep it waiting for ever. So while it waits, a
// one-pixel dot at one per cent opacity flickers in a corner. The frame it
// hands back can still be one drawn before the page's last change (a theme
// switched, a panel just opened: seen in 7 of 60 dark screenshots, which
// showed the light page), so the shot waits until two frames have been
// drawn since the change.
export async function screenshot(browser) {
  await browser.execute(() => {
    const dot = document.createElement('div')
    dot.dataset.screenshotFrame = ''
    dot.style.cssText =
      'position:fixed;left:0;bottom:0;width:1px;height:1px;background:#000;opacity:0.01;pointer-events:none'
    document.body.appendChild(dot)
    const timer = setInterval(() => {
      if (!dot.isConnected) clearInterval(timer)
      else dot.style.opacity = dot.style.opacity === '0.01' ? '0.02' : '0.01'
    }, 50)
  })
  try {
    await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())))
    return Buffer.from(await browser.takeScreenshot(), 'base64')
  } finally {
    await browser.execute(() => document.querySelectorAll('[data-screenshot-frame]').forEach((d) => d.remove()))
  }
}

// Calls a core command from the page, as the interface does.
export async function invokeInPage(browser, cmd, args = {}) {
  const reply = await browser.execute(
    (c, a) =>
      window.__VK_IPC__.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (failure) => ({ ok: false, failure }),
      ),
    cmd,
    args,
  )
  return reply.ok ? { ok: true, value: reply.value } : { ok: false, error: reply.failure }
}

// Whether the core routes operations yet (the router command exists).
export async function routerAvailable(browser) {
  const reply = await invokeInPage(browser, 'boundary_invoke', { command: 'get_database_path', args: null })
  return !(reply.ok === false && reply.error === 'command boundary_invoke not found')
}

// Queues the answer of the next native dialog (see the top of this file).
export function answerNextDialog(app, filePath) {
  appendFileSync(app.dialogFiles.answers, JSON.stringify({ path: filePath }) + '\n')
}
export function answerNextDialogPaths(app, filePaths) {
  appendFileSync(app.dialogFiles.answers, JSON.stringify({ paths: filePaths }) + '\n')
}
export function cancelNextDialog(app) {
  appendFileSync(app.dialogFiles.answers, JSON.stringify({ cancel: true }) + '\n')
}
// The links the window would have opened in the browser, oldest first.
export function openedLinks(app) {
  if (!existsSync(app.dialogFiles.links)) return []
  return readFileSync(app.dialogFiles.links, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line).uri)
}

// What each answered dialog was asked, oldest first.
export function dialogLog(app) {
  if (!existsSync(app.dialogFiles.log)) return []
  return readFileSync(app.dialogFiles.log, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line))
}
