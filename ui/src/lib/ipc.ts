// The page's side of the desktop bridge. The program injects
// window.__VK_IPC__ before any page script runs; every call to the core and
// to the framework goes through invoke().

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
  const eventId = await invoke<number>('plugin:event|listen', {
    event,
    target: { kind: 'Any' },
    handler: callback,
  })
  return async () => {
    b.unregisterCallback(callback)
    await invoke('plugin:event|unlisten', { event, eventId })
  }
}
