// Drives the real program window through WebKitWebDriver. Each app gets a
// driver of its own, started with the environment the program should see
// (a temporary HOME and data folder), so tests never touch the user's data.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { remote } from 'webdriverio'

export const PROGRAM = process.env.VK_PROGRAM ?? path.resolve(import.meta.dirname, '../../build/vornkettle')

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

export async function startApp(profile) {
  const port = await freePort()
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
    return { browser, stop, driverLog: () => driverLog }
  } catch (e) {
    driver.kill()
    throw new Error(`${e.message}\n${driverLog}`)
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
