import type { Ref } from 'vue'

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e)
}

// Runs one call of a store: the loading flag is up while it runs, and the
// error of the last failure is kept.
export async function track<T>(loading: Ref<boolean>, error: Ref<string | null>, work: () => Promise<T>): Promise<T> {
  loading.value = true
  error.value = null
  try {
    return await work()
  } catch (e) {
    error.value = errorText(e)
    throw e
  } finally {
    loading.value = false
  }
}

// Reads what a screen shows into `into`. A failed read leaves the data that
// was there and keeps why in `refused`, for the screen to say in place of the
// data: an empty list or zeros would read as a budget without those records.
// Says whether the read succeeded.
export async function readInto<T>(into: Ref<T>, refused: Ref<string | null>, work: () => Promise<T>): Promise<boolean> {
  refused.value = null
  try {
    into.value = await work()
    return true
  } catch (e) {
    refused.value = errorText(e)
    return false
  }
}

export function byId<T extends { id: string }>(list: readonly T[]): Record<string, T> {
  const map: Record<string, T> = {}
  for (const r of list) map[r.id] = r
  return map
}

export function replaceById<T extends { id: string }>(list: T[], record: T): T[] {
  const i = list.findIndex((r) => r.id === record.id)
  if (i < 0) return list
  const next = list.slice()
  next[i] = record
  return next
}
