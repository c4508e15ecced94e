// A stand-in for the desktop bridge in unit tests: boundary operations are
// answered by per-operation handlers, and every call is recorded.
import { vi } from 'vitest'

export type Handler = (args: any) => unknown

export interface FakeCore {
  calls: { command: string; args: any }[]
  on: (command: string, handler: Handler) => void
  commands: () => string[]
}

export function refusal(kind: string, sentence: string, fields: Record<string, unknown> = {}) {
  return { __refusal: { status: 'err', error: { kind, ...fields }, sentence } }
}

export function installFakeCore(): FakeCore {
  const handlers = new Map<string, Handler>()
  const calls: { command: string; args: any }[] = []
  ;(window as any).__VK_IPC__ = {
    invoke: vi.fn(async (cmd: string, args: any) => {
      if (cmd !== 'boundary_invoke') throw new Error(`unexpected direct command ${cmd}`)
      calls.push({ command: args.command, args: args.args })
      const handler = handlers.get(args.command)
      if (!handler) return { status: 'err', error: { kind: 'internal', message: 'no handler' }, sentence: `No handler for ${args.command}.` }
      const value = await handler(args.args)
      if (value && typeof value === 'object' && '__refusal' in value) return (value as any).__refusal
      return { status: 'ok', value: value ?? null }
    }),
    transformCallback: () => 1,
    unregisterCallback: () => {},
  }
  return { calls, on: (c, h) => handlers.set(c, h), commands: () => calls.map((c) => c.command) }
}
