import { invoke } from './ipc'

// Closes the program's window (and so the program).
export function closeWindow(): Promise<void> {
  return invoke<void>('plugin:window|close', { label: 'main' })
}
