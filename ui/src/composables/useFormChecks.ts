// A form's own checks and what it shows of them: one sentence beside each
// field it refuses, the core's sentence when a save is refused, and the
// entries left unsaved when the dialog is opened again. A field's sentence
// goes as soon as the field changes, the core's as soon as anything does.
import { nextTick, reactive, ref, useId, watch, type Ref } from 'vue'
import { BoundaryError } from '../lib/api'

type Rules<F> = { [K in keyof F]?: (value: unknown, form: F) => string | null }

const isEmpty = (v: unknown) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '')

export function useFormChecks<F extends object>(form: F, rules: Rules<F>) {
  const base = useId()
  const root = ref<HTMLElement | null>(null)
  const errors: Partial<Record<keyof F & string, string>> = reactive({})
  const refusal = ref('')
  const keys = Object.keys(rules) as (keyof F & string)[]

  for (const key of keys)
    watch(
      () => form[key],
      () => delete errors[key],
    )
  watch(
    () => JSON.stringify(form),
    () => (refusal.value = ''),
  )

  // What the field holds as the person sees it. A number field keeps the
  // text typed (1.005 stays 1.005, not the float the model was given) and
  // reports text it cannot read as NaN; a date field holding an unreadable
  // date reports it so.
  function valueOf(key: keyof F & string): unknown {
    const el = root.value?.querySelector(`[name="${key}"]`)
    if (el instanceof HTMLInputElement && el.validity?.badInput) return el.type === 'number' ? NaN : '?'
    if (el instanceof HTMLInputElement && el.type === 'number') return el.value
    return form[key]
  }

  function clearErrors() {
    for (const key of keys) delete errors[key]
  }

  // Runs every check; the focus goes to the first field refused. With
  // filledOnly (a draft shown again) empty fields are not yet refused.
  function check(options: { filledOnly?: boolean } = {}): boolean {
    clearErrors()
    let passed = true
    for (const key of keys) {
      const value = valueOf(key)
      if (options.filledOnly && isEmpty(value)) continue
      const sentence = rules[key]?.(value, form)
      if (sentence) {
        errors[key] = sentence
        passed = false
      }
    }
    if (!passed && !options.filledOnly)
      void nextTick(() => root.value?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus())
    return passed
  }

  // The core's sentence, as it gave it.
  function refused(e: unknown) {
    refusal.value =
      e instanceof BoundaryError ? e.message : `That could not be saved: ${e instanceof Error ? e.message : String(e)}`
  }

  function reset() {
    clearErrors()
    refusal.value = ''
  }

  const idOf = (key: keyof F & string) => `${base}-${key}-error`

  // The attributes of a checked field: its name (by which its typed text is
  // read) and, while refused, the mark and the sentence that describes it.
  function field(key: keyof F & string) {
    return {
      name: key,
      'aria-invalid': errors[key] ? ('true' as const) : undefined,
      'aria-describedby': errors[key] ? idOf(key) : undefined,
    }
  }

  const bind = (el: unknown) => {
    root.value = el instanceof HTMLElement ? el : null
  }

  return { root, bind, errors, refusal, check, refused, reset, field, idOf }
}

export type FormChecks = ReturnType<typeof useFormChecks>

// A dialog whose entries are kept while it is closed: opened again with
// something typed, it says so, shows at once what is wrong with what was
// kept, and offers to start over.
export function useDraft<F extends object>(
  form: F,
  blank: () => F,
  open: Readonly<Ref<boolean>>,
  checks: { check(o: { filledOnly?: boolean }): boolean; reset(): void },
) {
  const isDraft = ref(false)
  const differs = () => JSON.stringify(form) !== JSON.stringify(blank())
  watch(
    open,
    (now) => {
      if (!now) return
      checks.reset()
      isDraft.value = differs()
      if (isDraft.value) void nextTick(() => checks.check({ filledOnly: true }))
    },
    { immediate: true },
  )
  function startOver() {
    Object.assign(form, blank())
    isDraft.value = false
    void nextTick(() => checks.reset())
  }
  // After a save that went through, the form is blank again.
  function saved() {
    Object.assign(form, blank())
    isDraft.value = false
  }
  return { isDraft, startOver, saved }
}
