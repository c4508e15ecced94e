// A stand-in for the desktop bridge in unit tests: boundary operations are
// answered by per-operation handlers, and every call is recorded.
import { vi } from 'vitest'

export type Handler = (args: any) => unknown

export interface FakeCore {
  calls: { command: string; args: any }[]
  on: (command: string, handler: Handler) => void
  commands: () => string[]
  // Commands called past the router (the sharing commands), and the
  // application events the page listens to.
  direct: { command: string; args: any }[]
  onDirect: (command: string, handler: Handler) => void
  emit: (event: string, payload?: unknown) => void
  listeners: (event: string) => number
}

export function refusal(kind: string, sentence: string, fields: Record<string, unknown> = {}) {
  return { __refusal: { status: 'err', error: { kind, ...fields }, sentence } }
}

export function installFakeCore(): FakeCore {
  const handlers = new Map<string, Handler>()
  const directHandlers = new Map<string, Handler>()
  const calls: { command: string; args: any }[] = []
  const direct: { command: string; args: any }[] = []
  const callbacks = new Map<number, (e: unknown) => void>()
  const listening = new Map<number, { event: string; handler: number }>()
  let nextId = 1
  ;(window as any).__VK_IPC__ = {
    invoke: vi.fn(async (cmd: string, args: any) => {
      if (cmd === 'plugin:event|listen') {
        const eventId = nextId++
        listening.set(eventId, { event: args.event, handler: args.handler })
        return eventId
      }
      if (cmd === 'plugin:event|unlisten') {
        listening.delete(args.eventId)
        return null
      }
      if (cmd !== 'boundary_invoke') {
        const handler = directHandlers.get(cmd)
        if (!handler) throw new Error(`unexpected direct command ${cmd}`)
        direct.push({ command: cmd, args })
        return handler(args)
      }
      calls.push({ command: args.command, args: args.args })
      const handler = handlers.get(args.command)
      if (!handler)
        return {
          status: 'err',
          error: { kind: 'internal', message: 'no handler' },
          sentence: `No handler for ${args.command}.`,
        }
      const value = await handler(args.args)
      if (value && typeof value === 'object' && '__refusal' in value) return (value as any).__refusal
      return { status: 'ok', value: value ?? null }
    }),
    transformCallback: (fn: (e: unknown) => void) => {
      const id = nextId++
      callbacks.set(id, fn)
      return id
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
  }
  return {
    calls,
    on: (c, h) => handlers.set(c, h),
    commands: () => calls.map((c) => c.command),
    direct,
    onDirect: (c, h) => directHandlers.set(c, h),
    emit: (event, payload = null) => {
      for (const [id, l] of listening) if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload })
    },
    listeners: (event) => [...listening.values()].filter((l) => l.event === event).length,
  }
}
