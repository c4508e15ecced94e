// The working parts every edit dialog shares: the hold on the record it has
// open (useLease), its refused save (useSaveRefusal), the form's own error
// and the save in flight. EditDialogFrame shows them; the dialog keeps only
// its fields, how it reads a record into them and what it sends.
import { computed, ref, type Ref } from 'vue'
import type { HoldKind } from '../api/types'
import { useLease, type LeaseState } from './useLease'
import { useSaveRefusal, type RefusalKind, type SaveRefusalOptions } from './useSaveRefusal'

export interface RecordEditOptions<R> extends SaveRefusalOptions<R> {
  // The hold taken while the dialog is open. A dialog without one is never
  // read-only; a stale save still meets the refusal.
  hold?: { kind: HoldKind; id: () => string | null | undefined }
}

// What the frame reads of an edit, whatever record it is.
export interface EditShown {
  held: Readonly<Ref<boolean>>
  saving: Ref<boolean>
  formError: Ref<string>
  lease: LeaseState | null
  refusal: {
    sentence: Ref<string | null>
    kind: Ref<RefusalKind | null>
    note: Ref<string | null>
    reloading: Ref<boolean>
    loadLatest(): Promise<void>
    keepMine(): Promise<void>
  }
}

export function useRecordEdit<R>(options: RecordEditOptions<R>) {
  const refusal = useSaveRefusal<R>(options)
  // A dialog that opened under somebody else's hold and then won it shows
  // what they saved, not the copy it was opened with.
  const lease = options.hold
    ? useLease(options.hold.kind, options.hold.id, {
        onRegained: (_, where) => {
          if (where === 'acquire') void refusal.loadLatest()
        },
      })
    : null
  const held = computed(() => lease?.held.value ?? true)
  const saving = ref(false)
  const formError = ref('')

  // Fills the form from a record and remembers the version the edit starts from.
  function start(record: R) {
    options.loadIntoForm(record)
    refusal.begin(record)
  }

  // Nothing is sent without the hold or while check names a fault in the
  // form; a write the core refuses leaves the form as typed, with the reason.
  async function submit(
    check: () => string | null | undefined,
    write: (version: number | null | undefined) => Promise<void>,
  ) {
    if (!held.value) return
    formError.value = check() ?? ''
    if (formError.value) return
    saving.value = true
    try {
      await write(refusal.version.value)
    } catch (e) {
      refusal.refused(e)
    } finally {
      saving.value = false
    }
  }

  return { refusal, lease, held, saving, formError, start, submit }
}
