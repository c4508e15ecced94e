import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import StartFailure from './components/StartFailure.vue'
import { makeRouter } from './router'
import { getDatabasePathDirect, initApp } from './lib/api'
import { dataFolderOf, failureMessage } from './startFailure'
import { applyTheme, readStoredTheme, useTheme } from './composables/useTheme'
import './style.css'

// The stages of the start, as performance marks (they cost next to
// nothing); the start-up benchmark reports them with the first paint.
performance.mark('vk-script')

export async function start(): Promise<void> {
  // The theme comes first, so even the refusal page has the chosen look.
  applyTheme(readStoredTheme())
  useTheme().initTheme()

  const app = createApp(App)
  app.use(createPinia())
  app.use(makeRouter())

  performance.mark('vk-open-budget')
  try {
    await initApp()
    performance.mark('vk-budget-open')
  } catch (error) {
    console.error('Failed to initialize database:', error)
    if (error && typeof error === 'object' && (error as { kind?: unknown }).kind === 'refused') {
      const root = document.getElementById('app')
      if (root) {
        const p = document.createElement('p')
        p.className = 'flex h-full items-center justify-center p-8 text-center text-lg'
        p.setAttribute('data-test', 'refused')
        p.textContent = String((error as { message?: unknown }).message ?? '')
        root.replaceChildren(p)
      }
      return
    }
    // Any other failure: the core's reason and the folder, instead of an
    // agreement that could not be saved.
    let folder: string | null = null
    try {
      folder = dataFolderOf(await getDatabasePathDirect())
    } catch {
      folder = null
    }
    createApp(StartFailure, { message: failureMessage(error), folder }).mount('#app')
    return
  }
  app.mount('#app')
  performance.mark('vk-mounted')
}

void start()
