// Remembers the row version an edit started from, and turns a refused save
// into the choices the person has: load the other version, or keep their
// typing and save it over the other.
import { ref } from 'vue'
import { BoundaryError } from '../lib/api'

export type RefusalKind = 'stale' | 'deleted' | 'other'

export function isDeletedRefusal(e: unknown): boolean {
  return e instanceof BoundaryError && e.kind === 'invalid' && e.message.includes('has been deleted')
}

export interface SaveRefusalOptions<R> {
  label: string
  versionOf: (record: R) => number | null | undefined
  fetchLatest: () => Promise<R | null | undefined>
  loadIntoForm: (record: R) => void
}

export function useSaveRefusal<R>(options: SaveRefusalOptions<R>) {
  const version = ref<number | null | undefined>(undefined)
  const sentence = ref<string | null>(null)
  const kind = ref<RefusalKind | null>(null)
  const note = ref<string | null>(null)
  const reloading = ref(false)

  function clear() {
    sentence.value = null
    kind.value = null
    note.value = null
  }

  function gone() {
    sentence.value = `This ${options.label} has been deleted by someone else, so there is no newer version to load.`
    kind.value = 'deleted'
    note.value = null
  }

  function begin(record: R) {
    version.value = options.versionOf(record)
    clear()
  }

  function refused(e: unknown) {
    note.value = null
    if (e instanceof BoundaryError) {
      sentence.value = e.message
      kind.value = e.isStale ? 'stale' : isDeletedRefusal(e) ? 'deleted' : 'other'
    } else {
      sentence.value = `That could not be saved: ${e instanceof Error ? e.message : String(e)}`
      kind.value = 'other'
    }
  }

  async function loadLatest() {
    reloading.value = true
    try {
      const latest = await options.fetchLatest()
      if (!latest) return gone()
      options.loadIntoForm(latest)
      version.value = options.versionOf(latest)
      clear()
    } finally {
      reloading.value = false
    }
  }

  async function keepMine() {
    reloading.value = true
    try {
      const latest = await options.fetchLatest()
      if (!latest) return gone()
      version.value = options.versionOf(latest)
      sentence.value = null
      kind.value = null
      note.value = `Your edits are kept and now sit on top of the latest version of this ${options.label}. Saving will replace the other changes with yours.`
    } finally {
      reloading.value = false
    }
  }

  return { version, sentence, kind, note, reloading, begin, refused, clear, loadLatest, keepMine }
}
