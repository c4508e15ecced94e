// What the page can reach from inside the window, and what can reach it.
import assert from 'node:assert/strict'
import net from 'node:net'
import { after, before, describe, it } from 'node:test'
import { invokeInPage, launchProgram, startApp, tempProfile } from './harness.mjs'

// A local TCP listener that counts connections and holds them open, saying
// nothing.
async function silentListener() {
  const sockets = []
  let connections = 0
  const server = net.createServer((socket) => {
    connections += 1
    sockets.push(socket)
    socket.on('error', () => {})
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return {
    port: server.address().port,
    connections: () => connections,
    // Ends the connections held so far; the transfers on them fail.
    drop: () => {
      for (const s of sockets.splice(0)) s.destroy()
    },
    close: () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy()
        server.close(resolve)
      }),
  }
}

async function freePort() {
  const l = await silentListener()
  const { port } = l
  await l.close()
  return port
}

function listens(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

describe('the page inside the window', () => {
  let profile
  let app
  let listener

  before(async () => {
    listener = await silentListener()
    profile = tempProfile()
    app = await startApp(profile, {
      // Every in-scope HTTPS fetch goes to the silent listener.
      VK_TEST_HTTP_CONNECT_TO: `::127.0.0.1:${listener.port}`,
    })
    await app.browser.$('[data-test="agreement"], [data-test="sidebar"]').waitForExist({ timeout: 10000 })
  })
  after(async () => {
    await app?.stop()
    profile?.remove()
    await listener?.close()
  })

  it('framework commands outside the granted eight are refused', async () => {
    for (const command of [
      'plugin:fs|read_file',
      'plugin:fs|write_text_file',
      'plugin:opener|open_url',
      'plugin:shell|execute',
      'plugin:webview|internal_toggle_devtools',
      'plugin:window|set_size',
      'plugin:notification|notify',
      'plugin:http|fetch_cancel',
      'plugin:http|fetch_cancel_body',
    ]) {
      const reply = await invokeInPage(app.browser, command, { path: '/etc/passwd', url: 'https://example.org/' })
      assert.deepEqual(reply, { ok: false, error: `${command} not allowed by the window's permissions` })
    }
  })

  it('no connection leaves for a preconnect, an image, a link or a navigation', async () => {
    const { browser } = app
    const before = await browser.getUrl()
    const seen = listener.connections()
    const target = `127.0.0.1:${listener.port}`
    await browser.execute((host) => {
      for (const [rel, href] of [
        ['preconnect', `http://${host}/`],
        ['preconnect', `https://localhost:${host.split(':')[1]}/`],
        ['dns-prefetch', `//${host}/`],
        ['prefetch', `http://${host}/next`],
      ]) {
        const link = document.createElement('link')
        link.rel = rel
        link.href = href
        document.head.append(link)
      }
      const img = document.createElement('img')
      img.src = `http://${host}/pixel.png`
      document.body.append(img)
      const a = document.createElement('a')
      a.href = `http://${host}/elsewhere`
      a.textContent = 'elsewhere'
      document.body.append(a)
      a.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }))
      a.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
      a.click()
      fetch(`http://${host}/api`).catch(() => {})
    }, target)
    await sleep(300)
    await browser.execute(() => {
      window.location.href = 'about:blank'
    })
    await sleep(1500)
    assert.equal(listener.connections() - seen, 0)
    assert.equal(await browser.getUrl(), before)
  })

  it('hanging fetches leave the commands free and run a few at a time', async () => {
    const { browser } = app
    const seen = listener.connections()
    await browser.execute(() => {
      window.__hanging = []
      for (let i = 0; i < 6; i++) {
        window.__hanging.push(
          window.__VK_IPC__
            .invoke('plugin:http|fetch', {
              method: 'GET',
              url: 'https://beta-bridge.simplefin.org/accounts',
              headers: [],
              body: null,
              timeoutMs: 0,
            })
            .then((rid) => window.__VK_IPC__.invoke('plugin:http|fetch_send', { rid }))
            .then(
              () => 'answered',
              (e) => String(e),
            ),
        )
      }
    })
    await browser.waitUntil(() => listener.connections() - seen >= 4, { timeout: 5000 })
    const started = Date.now()
    const reply = await invokeInPage(browser, 'get_database_path')
    const asked = await invokeInPage(browser, 'boundary_invoke', { command: 'get_accounts', args: null })
    const took = Date.now() - started
    assert.equal(reply.ok, true)
    assert.equal(asked.ok, true, JSON.stringify(asked))
    assert.ok(took < 2000, `commands waited ${took} ms behind the fetches`)
    await sleep(300)
    assert.equal(listener.connections() - seen, 4)

    // The two waiting transfers start as the first four end.
    listener.drop()
    await browser.waitUntil(() => listener.connections() - seen >= 6, { timeout: 5000 })
    await sleep(300)
    listener.drop()
    const outcomes = await browser.executeAsync((done) => {
      Promise.all(window.__hanging).then(done)
    })
    assert.equal(outcomes.length, 6)
    for (const outcome of outcomes) assert.match(outcome, /^HTTP request failed: /)
  })

  it('an empty method is refused before any connection', async () => {
    const seen = listener.connections()
    const reply = await invokeInPage(app.browser, 'plugin:http|fetch', {
      method: '',
      url: 'https://beta-bridge.simplefin.org/accounts',
    })
    assert.equal(reply.ok, false)
    assert.match(reply.error, /invalid method/)
    assert.equal(listener.connections(), seen)
  })
})

describe('the inspector', () => {
  it('listens nowhere when the program starts normally with the inspector variables set', async () => {
    const profile = tempProfile()
    const httpPort = await freePort()
    const remotePort = await freePort()
    const program = launchProgram(profile, {
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpPort}`,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${remotePort}`,
    })
    try {
      await program.firstPaint()
      await sleep(500)
      assert.equal(await listens(httpPort), false)
      assert.equal(await listens(remotePort), false)
    } finally {
      await program.stop()
      profile.remove()
    }
  })
})
