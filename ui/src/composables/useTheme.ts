import { ref } from 'vue'

export type ThemeChoice = 'light' | 'dark' | 'system'

export const THEME_KEY = 'vornkettle-theme'

const currentTheme = ref<ThemeChoice>('system')
const isDark = ref(false)
let media: MediaQueryList | null = null
let following = false

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches
}

// A missing or unknown stored value counts as "system".
export function readStoredTheme(): ThemeChoice {
  let stored: string | null = null
  try {
    stored = localStorage.getItem(THEME_KEY)
  } catch {
    stored = null
  }
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system'
}

export function applyTheme(choice: ThemeChoice): void {
  currentTheme.value = choice
  isDark.value = choice === 'dark' || (choice === 'system' && systemPrefersDark())
  document.documentElement.classList.toggle('dark', isDark.value)
}

function onSystemChange(): void {
  if (currentTheme.value === 'system') applyTheme('system')
}

export function useTheme() {
  function setTheme(choice: ThemeChoice): void {
    try {
      localStorage.setItem(THEME_KEY, choice)
    } catch {
      // Storage may be unavailable; the choice still applies for this run.
    }
    applyTheme(choice)
  }

  function initTheme(): void {
    applyTheme(readStoredTheme())
    if (!following && typeof window.matchMedia === 'function') {
      media = window.matchMedia('(prefers-color-scheme: dark)')
      media.addEventListener('change', onSystemChange)
      following = true
    }
  }

  return { currentTheme, isDark, setTheme, initTheme }
}
