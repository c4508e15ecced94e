import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { call } from '../lib/api'
import { installFakeCore, type FakeCore } from '../testing/fakeCore'

let core: FakeCore
beforeEach(() => {
  core = installFakeCore()
  core.on('get_account', ({ id }) => ({ id, name: 'Main' }))
  core.on('get_accounts', () => [])
})
afterEach(() => delete (window as any).__VK_IPC__)

describe('the typed client', () => {
  it('sends a listed command with its arguments, and none where it takes none', async () => {
    await expect(call('get_account', { id: 'a1' })).resolves.toEqual({ id: 'a1', name: 'Main' })
    await call('get_accounts')
    expect(core.calls).toEqual([
      { command: 'get_account', args: { id: 'a1' } },
      { command: 'get_accounts', args: null },
    ])
  })

  it('refuses unknown names and wrong arguments at the type check', () => {
    // Checked by vue-tsc, which fails on an expected error that does not
    // occur; the calls never run.
    const typeCheckOnly = () => {
      // @ts-expect-error a name the command table does not list
      void call('get_acounts')
      // @ts-expect-error a command with arguments called without them
      void call('get_account')
      // @ts-expect-error a mistyped argument key
      void call('get_account', { ide: 'a1' })
      // @ts-expect-error arguments to a command that takes none
      void call('get_accounts', { id: 'a1' })
      // @ts-expect-error a request of the wrong record
      void call('create_account', { request: { account_id: 'a1' } })
    }
    expect(typeCheckOnly).toBeTypeOf('function')
  })
})
