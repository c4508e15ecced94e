import type { OpenDialogOptions, SaveDialogOptions } from '../api/types'
import { invokeWindow } from './ipc'

// The native file-open dialog: the chosen path (a list with `multiple`), or
// null when the user cancels. The core's table types that reply as any JSON
// value, having no one type for a path and a list of them.
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeWindow('plugin:dialog|open', { options: Object.freeze({ ...options }) }) as Promise<
    string | string[] | null
  >
}

// The native file-save dialog: the chosen path, or null when cancelled.
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeWindow('plugin:dialog|save', { options: Object.freeze({ ...options }) })
}
