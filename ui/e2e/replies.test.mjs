// A large reply reaches the page apart from its script message's reply, as
// a buffer the page's extension hands over, and the page reads exactly what
// the core wrote; without the extension the same replies come the old way,
// equal all the same. Several large calls at once each get their own.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { invokeInPage, PROGRAM, startApp, tempProfile } from './harness.mjs'

const INVOKE = process.env.VK_INVOKE ?? path.join(path.dirname(PROGRAM), 'tools/vk-invoke')

// Each line's reply through the headless driver, on the profile's budget
// (opened first).
function core(profile, lines) {
  const out = execFileSync(INVOKE, [], {
    input: [{ command: 'init_app' }, ...lines].map((l) => JSON.stringify(l)).join('\n') + '\n',
    env: { ...process.env, VORNKETTLE_DATA_DIR: profile.data, HOME: profile.home },
    maxBuffer: 64 * 1024 * 1024,
  })
  return out
    .toString()
    .trim()
    .split('\n')
    .slice(1)
    .map((l) => JSON.parse(l))
}

// 600 transactions with a note of about a kilobyte each (some outside
// ASCII), so that each listing below is several hundred kilobytes.
function seed(profile) {
  const [, , made] = core(profile, [
    { command: 'set_setting', args: { key: 'user_agreement_accepted', value: 'true' } },
    { command: 'set_setting', args: { key: 'user_agreement_version', value: '1.1' } },
    {
      command: 'boundary_invoke',
      args: {
        command: 'create_account',
        args: { request: { name: 'Checking', account_type: 'checking', balance: '100' } },
      },
    },
  ])
  const account = made.ok.value.id
  const lines = []
  for (let i = 0; i < 600; i++) {
    const day = String((i % 28) + 1).padStart(2, '0')
    const month = String((i % 12) + 1).padStart(2, '0')
    lines.push({
      command: 'boundary_invoke',
      args: {
        command: 'create_transaction',
        args: {
          request: {
            account_id: account,
            transaction_type: i % 3 ? 'expense' : 'income',
            amount: `${i}.${String(i % 100).padStart(2, '0')}`,
            date: `2025-${month}-${day}`,
            description: i % 7 ? `Purchase ${i}` : `Café Zürich ${i} 😀`,
            payee: `Payee ${i % 40}`,
            notes: `${i} ` + (i % 5 ? 'n' : 'é').repeat(1000),
          },
        },
      },
    })
  }
  for (const reply of core(profile, lines)) assert.equal(reply.ok?.status, 'ok', JSON.stringify(reply))
}

const filters = [{}, { start_date: '2025-04-01' }, { start_date: '2025-09-01' }]

for (const road of [
  { name: 'with the page extension', env: {}, shared: true },
  { name: 'without the page extension', env: { VK_TEST_NO_PAGE_EXTENSION: '1' }, shared: false },
]) {
  describe(`large replies ${road.name}`, () => {
    let profile
    let app
    let expected

    before(async () => {
      profile = tempProfile()
      seed(profile)
      expected = core(
        profile,
        filters.map((filter) => ({ command: 'get_transactions', args: { filter } })),
      ).map((r) => r.ok)
      app = await startApp(profile, road.env)
      await app.browser.$('[data-test="sidebar"]').waitForExist({ timeout: 20000 })
    })
    after(async () => {
      await app?.stop()
      profile?.remove()
    })

    it('arrive as the core wrote them, each to its own call', async () => {
      assert.equal(expected[0].length, 600)
      assert.ok(expected[2].length > 0 && expected[2].length < expected[1].length)
      const replies = await app.browser.execute((fs) => {
        performance.clearMarks()
        return Promise.all(fs.map((filter) => window.__VK_IPC__.invoke('get_transactions', { filter })))
      }, filters)
      for (let i = 0; i < filters.length; i++)
        assert.deepStrictEqual(replies[i], expected[i], JSON.stringify(filters[i]))
      const shared = await app.browser.execute(() => performance.getEntriesByName('vk-reply-arrived').length)
      assert.equal(shared, road.shared ? filters.length : 0)
    })

    it('small replies and refusals keep the script message', async () => {
      const accounts = await invokeInPage(app.browser, 'get_accounts')
      assert.equal(accounts.ok, true)
      assert.deepStrictEqual(
        accounts.value.map((a) => a.name),
        ['Checking'],
      )
      const refused = await invokeInPage(app.browser, 'get_transactions', { filter: { start_date: 7 } })
      assert.equal(refused.ok, false)
      assert.equal(typeof refused.error, 'string')
    })
  })
}
