import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// The development server (port 1420) serves only a development build of the
// program chosen explicitly; the built program embeds dist/.
export default defineConfig({
  plugins: [vue()],
  clearScreen: false,
  server: { port: 1420, strictPort: true, host: 'localhost' },
  build: {
    outDir: 'dist',
    target: 'es2021',
    sourcemap: false,
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    // A screen mounted in jsdom takes about a second alone and several on a
    // loaded machine running the files side by side.
    testTimeout: 20000,
  },
})
