// The page's side of the desktop bridge. The program injects
// window.__VK_IPC__ before any page script runs; every call to the core and
// to the framework goes through invoke().

import type { ArgsOf, CommandName, ReplyOf } from '../api/commands'

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json }

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>
  transformCallback(fn: (event: unknown) => void): number
  unregisterCallback(id: number): void
}

declare global {
  interface Window {
    __VK_IPC__?: Bridge
  }
}

function bridge(): Bridge {
  const b = window.__VK_IPC__
  if (!b) throw new Error('The desktop bridge is not available.')
  return b
}

export function invoke<T = unknown>(cmd: string, args: unknown = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>
  } catch (e) {
    return Promise.reject(e)
  }
}

// A command the window answers itself (its plugins), with its arguments and
// reply as the core's table declares them.
export type WindowCommandName = Extract<CommandName, `plugin:${string}`>

export function invokeWindow<K extends WindowCommandName>(cmd: K, args: ArgsOf<K>): Promise<ReplyOf<K>> {
  return invoke<ReplyOf<K>>(cmd, args)
}

export interface AppEvent<T> {
  event: string
  id: number
  payload: T
}

export type UnlistenFn = () => Promise<void>

// Listens to an application event from the core; the returned function
// stops listening.
export async function listen<T>(event: string, handler: (e: AppEvent<T>) => void): Promise<UnlistenFn> {
  const b = bridge()
  const callback = b.transformCallback((e) => handler(e as AppEvent<T>))
  const eventId = await invokeWindow('plugin:event|listen', { event, handler: callback })
  return async () => {
    b.unregisterCallback(callback)
    await invokeWindow('plugin:event|unlisten', { event, eventId })
  }
}
