import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import { openDialogCount } from '../lib/dialogFocus'
import ConfirmDialog from './ConfirmDialog.vue'
import ModalPanel from './ModalPanel.vue'

afterEach(() => {
  document.body.innerHTML = ''
})

const key = (k: string, shiftKey = false) =>
  document.activeElement!.dispatchEvent(
    new KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true }),
  )
const active = () => (document.activeElement as HTMLElement | null)?.dataset.test ?? document.activeElement?.tagName

// A page with an opener button and a form dialog it opens, as the screens do.
const Page = defineComponent({
  components: { ModalPanel, ConfirmDialog },
  setup() {
    const open = ref(false)
    const confirming = ref(false)
    const closes = ref(0)
    return { open, confirming, closes }
  },
  template: `
    <div>
      <button data-test="opener" @click="open = true">Open</button>
      <button data-test="behind">Behind</button>
      <ModalPanel v-if="open" title="Edit Thing" test-id="thing" @close="open = false; closes++">
        <input data-test="name" />
        <select data-test="kind" disabled><option>a</option></select>
        <button type="button" data-test="ask" @click="confirming = true">Delete</button>
        <ConfirmDialog :show="confirming" message="Sure?" @update:show="confirming = $event" />
      </ModalPanel>
    </div>`,
})

async function openPage() {
  const w = mount(Page, { attachTo: document.body })
  const opener = w.get('[data-test="opener"]').element as HTMLButtonElement
  opener.focus()
  await w.get('[data-test="opener"]').trigger('click')
  await nextTick()
  await nextTick()
  return w
}

describe('the dialog shell', () => {
  it('is a modal dialog named by its title, with the focus on its first field', async () => {
    const w = await openPage()
    const panel = document.querySelector('[role="dialog"]')!
    expect(panel.getAttribute('aria-modal')).toBe('true')
    expect(document.getElementById(panel.getAttribute('aria-labelledby')!)!.textContent).toBe('Edit Thing')
    expect(active()).toBe('name')
    w.unmount()
  })

  it('keeps Tab and Shift+Tab inside, skipping disabled controls, even from the page behind', async () => {
    const w = await openPage()
    // Between its first and last control the browser moves the focus itself.
    expect(key('Tab')).toBe(true)
    ;(w.get('[data-test="ask"]').element as HTMLElement).focus()
    key('Tab')
    expect(active()).toBe('modal-close')
    key('Tab', true)
    expect(active()).toBe('ask')
    ;(w.get('[data-test="behind"]').element as HTMLElement).focus()
    key('Tab')
    expect(active()).toBe('modal-close')
    document.body.focus()
    key('Tab', true)
    expect(active()).toBe('ask')
    // Shift+Tab as the window reports it: an unnamed key in the Tab key's place.
    ;(w.get('[data-test="modal-close"]').element as HTMLElement).focus()
    document.activeElement!.dispatchEvent(
      new KeyboardEvent('keydown', {
        key: 'Unidentified',
        code: 'Tab',
        shiftKey: true,
        bubbles: true,
        cancelable: true,
      }),
    )
    expect(active()).toBe('ask')
    w.unmount()
  })

  it('Escape closes the top dialog only, and each close gives the focus back to its opener', async () => {
    const w = await openPage()
    ;(w.get('[data-test="ask"]').element as HTMLElement).focus()
    await w.get('[data-test="ask"]').trigger('click')
    await nextTick()
    await nextTick()
    expect(openDialogCount()).toBe(2)
    // The confirmation starts on its harmless choice.
    expect(active()).toBe('confirm-cancel')
    key('Escape')
    await nextTick()
    expect(document.querySelector('[data-test="confirm-dialog"]')).toBeNull()
    expect(w.vm.closes).toBe(0)
    expect(active()).toBe('ask')
    key('Escape')
    await nextTick()
    expect(w.find('[data-test="thing"]').exists()).toBe(false)
    expect(w.vm.closes).toBe(1)
    expect(active()).toBe('opener')
    expect(openDialogCount()).toBe(0)
    w.unmount()
  })

  it('a click on the backdrop closes it; one inside the panel does not', async () => {
    const w = await openPage()
    await w.get('[data-test="name"]').trigger('click')
    expect(w.vm.closes).toBe(0)
    await w.get('[data-test="thing"]').trigger('click')
    expect(w.vm.closes).toBe(1)
    w.unmount()
  })
})

describe('ConfirmDialog', () => {
  it('has its default title, emits on its buttons, and takes Escape as Cancel', async () => {
    const w = mount(ConfirmDialog, { props: { show: true, message: 'Sure?' }, attachTo: document.body })
    await nextTick()
    expect(document.body.querySelector('[data-test="confirm-title"]')!.textContent).toBe('Confirm Action')
    const panel = document.querySelector('[role="dialog"]')!
    expect(document.getElementById(panel.getAttribute('aria-describedby')!)!.textContent).toBe('Sure?')
    ;(document.body.querySelector('[data-test="confirm-ok"]') as HTMLElement).click()
    expect(w.emitted('confirm')).toHaveLength(1)
    expect(w.emitted('cancel')).toBeUndefined()
    key('Escape')
    expect(w.emitted('cancel')).toHaveLength(1)
    expect(w.emitted('update:show')).toEqual([[false], [false]])
    w.unmount()
  })
})
