import { beforeEach, describe, expect, it, vi } from 'vitest'
import { THEME_KEY, readStoredTheme, useTheme } from './useTheme'

function systemDark(dark: boolean) {
  window.matchMedia = vi.fn().mockReturnValue({ matches: dark, addEventListener: () => {} }) as any
}

beforeEach(() => {
  localStorage.clear()
  document.documentElement.classList.remove('dark')
})

describe('theme', () => {
  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['purple', 'system'],
  ])('stored %s reads as %s', (stored, choice) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored)
    expect(readStoredTheme()).toBe(choice)
  })

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
  ] as const)('%s with the system dark=%s puts dark on the root: %s', (choice, system, dark) => {
    systemDark(system)
    const { setTheme, isDark } = useTheme()
    setTheme(choice)
    expect(document.documentElement.classList.contains('dark')).toBe(dark)
    expect(isDark.value).toBe(dark)
    expect(localStorage.getItem(THEME_KEY)).toBe(choice)
  })
})
