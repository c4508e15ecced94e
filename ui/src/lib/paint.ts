import { nextTick } from 'vue'

// Waits until the next render has been painted, so a busy state shows before
// a long call starts.
export async function afterPaint(): Promise<void> {
  await nextTick()
  await new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))
}
