import { invokeWindow } from './ipc'

// Closes the program's window (and so the program).
export function closeWindow(): Promise<void> {
  return invokeWindow('plugin:window|close', { label: 'main' }).then(() => undefined)
}
