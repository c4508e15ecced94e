// Keyboard behaviour shared by every dialog: while one is open, Tab and
// Shift+Tab go round its own controls only, Escape closes it, and when it
// closes the focus goes back to the control that opened it.
//
// Dialogs may open over dialogs (a confirmation over an edit form), so the
// open ones form a stack and only the top one answers the keyboard. One
// listener on the document serves them all: it sees Tab even when the focus
// has slipped onto the page's body (after a click on the backdrop), where a
// listener on the dialog itself would not.

export interface OpenDialog {
  panel: () => HTMLElement | null
  close: () => void
  opener: Element | null
}

const stack: OpenDialog[] = []

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ')

function hidden(el: HTMLElement, root: HTMLElement): boolean {
  for (let at: HTMLElement | null = el; at && at !== root; at = at.parentElement) {
    if (at.hidden || at.style.display === 'none' || at.style.visibility === 'hidden') return true
    if (at instanceof HTMLFieldSetElement && at.disabled && el !== at) return true
  }
  return false
}

// The controls Tab can reach inside `root`, in document order.
export function focusablesIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => !hidden(el, root))
}

// Where the focus goes when a dialog opens: a control marked data-autofocus,
// else its first field, else its first control, else the panel itself (which
// is focusable for this), so the keyboard is inside the dialog at once.
export function initialFocus(root: HTMLElement): HTMLElement {
  const all = focusablesIn(root)
  return (
    all.find((el) => el.hasAttribute('data-autofocus')) ??
    all.find((el) => el.matches('input, select, textarea')) ??
    all[0] ??
    root
  )
}

// The element Tab (or Shift+Tab) should move to from `active`, or null when
// the browser's own move stays inside the dialog.
export function nextInTrap(root: HTMLElement, active: Element | null, backwards: boolean): HTMLElement | null {
  const all = focusablesIn(root)
  if (all.length === 0) return root
  const first = all[0]
  const last = all[all.length - 1]
  const inside = active instanceof HTMLElement && root.contains(active) && active !== root
  if (!inside) return backwards ? last : first
  if (backwards && active === first) return last
  if (!backwards && active === last) return first
  return null
}

function onKeydown(event: KeyboardEvent) {
  const top = stack[stack.length - 1]
  const panel = top?.panel()
  if (!top || !panel) return
  // With Shift held the web view may name the Tab key "Unidentified" (it is
  // another key to the toolkit), so the key's place counts as well.
  if (event.key === 'Escape' || event.code === 'Escape') {
    event.preventDefault()
    event.stopPropagation()
    top.close()
  } else if (event.key === 'Tab' || event.code === 'Tab') {
    const target = nextInTrap(panel, document.activeElement, event.shiftKey)
    if (target) {
      event.preventDefault()
      target.focus()
    }
  }
}

// Registers an opened dialog; the returned function unregisters it and gives
// the focus back to its opener when that is still on the page and nothing
// else has taken the focus since (a dialog that opens the next one hands the
// focus on itself).
export function openDialog(dialog: OpenDialog): () => void {
  if (stack.length === 0) document.addEventListener('keydown', onKeydown, true)
  stack.push(dialog)
  return () => {
    const at = stack.indexOf(dialog)
    if (at < 0) return
    stack.splice(at, 1)
    const panel = dialog.panel()
    // A dialog opened from this one and still open returns, when it closes,
    // to where this one would have.
    for (const other of stack) if (panel && other.opener && panel.contains(other.opener)) other.opener = dialog.opener
    if (stack.length === 0) document.removeEventListener('keydown', onKeydown, true)
    const active = document.activeElement
    const focusLeft =
      !active || active === document.body || (panel !== null && panel.contains(active)) || !active.isConnected
    if (focusLeft && dialog.opener instanceof HTMLElement && dialog.opener.isConnected) dialog.opener.focus()
  }
}

// The number of open dialogs (for tests).
export function openDialogCount(): number {
  return stack.length
}
