import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import StartFailure from './components/StartFailure.vue'
import { makeRouter } from './router'
import { getDatabasePathDirect, initApp } from './lib/api'
import { dataFolderOf, failureMessage } from './startFailure'
import { applyTheme, readStoredTheme, useTheme } from './composables/useTheme'
import './style.css'

export async function start(): Promise<void> {
  // The theme comes first, so even the refusal page has the chosen look.
  applyTheme(readStoredTheme())
  useTheme().initTheme()

  const app = createApp(App)
  app.use(createPinia())
  app.use(makeRouter())

  try {
    await initApp()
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
}

void start()
