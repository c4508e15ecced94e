// Where the file a screen offered as a download went. The page cannot see
// the file system: the window asks where the file goes and then says what
// became of it with the event "download-saved" ({file_name, saved_to} or
// {file_name, error}; neither when the person cancelled). Only the outcome
// of the file this screen offered last is taken, so a screen never reports
// another screen's export.
import { onBeforeUnmount, onMounted, ref } from 'vue'
import { listen, type UnlistenFn } from '../lib/ipc'
import { offerDownload } from '../lib/transactionCsv'

export const DOWNLOAD_EVENT = 'download-saved'

export interface DownloadOutcome {
  file_name: string
  saved_to?: string
  error?: string
}

export interface SavedLine {
  text: string
  failed: boolean
}

export function savedLine(o: DownloadOutcome): SavedLine | null {
  if (o.saved_to) return { text: `Saved to ${o.saved_to}`, failed: false }
  if (o.error) return { text: `${o.file_name} was not saved: ${o.error}`, failed: true }
  return null
}

export function useSavedFile() {
  const line = ref<SavedLine | null>(null)
  let awaited: string | null = null
  let unlisten: UnlistenFn | null = null
  let unmounted = false

  onMounted(async () => {
    try {
      const stop = await listen<DownloadOutcome>(DOWNLOAD_EVENT, (e) => {
        if (awaited === null || e.payload?.file_name !== awaited) return
        awaited = null
        line.value = savedLine(e.payload)
      })
      if (unmounted) void stop()
      else unlisten = stop
    } catch {
      // Without the window's bridge there is no file to report on.
    }
  })
  onBeforeUnmount(() => {
    unmounted = true
    void unlisten?.()
  })

  function offer(content: string | Blob, fileName: string, type?: string) {
    line.value = null
    awaited = fileName
    offerDownload(content, fileName, type)
  }

  return { line, offer }
}
