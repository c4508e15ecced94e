import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { installFakeCore, type FakeCore } from '../testing/fakeCore'
import { DOWNLOAD_EVENT, savedLine, useSavedFile } from './useSavedFile'

let core: FakeCore
beforeEach(() => {
  core = installFakeCore()
  // jsdom has no object URLs; the offered file itself is not what is tested.
  URL.createObjectURL = vi.fn(() => 'blob:x')
  URL.revokeObjectURL = vi.fn()
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {})
})
afterEach(() => {
  vi.restoreAllMocks()
  delete (window as any).__VK_IPC__
})

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve()
}

function mountSaved() {
  let saved!: ReturnType<typeof useSavedFile>
  const wrapper = mount(
    defineComponent({
      setup() {
        saved = useSavedFile()
        return () => h('div')
      },
    }),
  )
  return { wrapper, saved: () => saved }
}

describe('savedLine', () => {
  it.each([
    [
      { file_name: 'r.csv', saved_to: '/home/sam/r.csv' },
      { text: 'Saved to /home/sam/r.csv', failed: false },
    ],
    [
      { file_name: 'r.csv', error: 'could not write /x/r.csv: saving: Permission denied' },
      { text: 'r.csv was not saved: could not write /x/r.csv: saving: Permission denied', failed: true },
    ],
    [{ file_name: 'r.csv' }, null],
  ])('%j', (outcome, line) => {
    expect(savedLine(outcome)).toEqual(line)
  })
})

describe('useSavedFile', () => {
  it('takes only the outcome of the file it offered, clears the line on the next offer, and stops listening when it goes', async () => {
    const { wrapper, saved } = mountSaved()
    await settle()
    expect(core.listeners(DOWNLOAD_EVENT)).toBe(1)

    // Another screen's file, or one before anything was offered, is not ours.
    core.emit(DOWNLOAD_EVENT, { file_name: 'r.csv', saved_to: '/a/r.csv' })
    expect(saved().line.value).toBeNull()

    saved().offer('a,b\n', 'r.csv')
    core.emit(DOWNLOAD_EVENT, { file_name: 'other.csv', saved_to: '/a/other.csv' })
    expect(saved().line.value).toBeNull()
    core.emit(DOWNLOAD_EVENT, { file_name: 'r.csv', saved_to: '/a/r.csv' })
    expect(saved().line.value).toEqual({ text: 'Saved to /a/r.csv', failed: false })

    // A second outcome of the same name after it was answered is ignored.
    core.emit(DOWNLOAD_EVENT, { file_name: 'r.csv', error: 'late' })
    expect(saved().line.value?.text).toBe('Saved to /a/r.csv')

    saved().offer('a,b\n', 'r.csv')
    expect(saved().line.value).toBeNull()
    core.emit(DOWNLOAD_EVENT, { file_name: 'r.csv' })
    expect(saved().line.value).toBeNull()

    wrapper.unmount()
    await settle()
    expect(core.listeners(DOWNLOAD_EVENT)).toBe(0)
  })
})
