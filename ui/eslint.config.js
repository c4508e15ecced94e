// Lint rules for the interface and the page-side scripts beside it. Layout
// belongs to Prettier (.prettierrc); eslint-config-prettier, last below,
// switches off every rule that would argue with it. What is left are the
// recommended sets of ESLint, typescript-eslint and eslint-plugin-vue, so a
// finding is a likely fault, not a matter of taste. The patterns start with
// **/ because scripts/check-ui-style runs this file from the repository's
// root (to reach src/desktop and bench), and npm run lint does the same.
import js from '@eslint/js'
import prettier from 'eslint-config-prettier'
import vue from 'eslint-plugin-vue'
import globals from 'globals'
import tseslint from 'typescript-eslint'

export default tseslint.config(
  { ignores: ['**/dist/', '**/node_modules/'] },
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  js.configs.recommended,
  tseslint.configs.recommended,
  vue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser, extraFileExtensions: ['.vue'] } },
  },
  {
    rules: {
      // The page reads replies from the core and from other computers; no
      // text of theirs may ever be run. The one eval, in a test, says so.
      'no-eval': 'error',
      // Where the first attribute goes is layout, which Prettier decides.
      'vue/first-attribute-linebreak': 'off',
    },
  },
  // The page's code.
  {
    files: ['**/src/**/*.{ts,vue}', '**/src/desktop/*.js'],
    languageOptions: { globals: globals.browser },
  },
  // Node scripts that also send functions into the window (e2e, benchmarks).
  {
    files: ['**/e2e/**/*.mjs', '**/bench/**/*.mjs', '**/*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // Tests and their fakes reach into the window's globals and hand the code
  // deliberately ill-typed values, and their stand-in components declare only
  // the props they read: `any` and props without defaults are the point there.
  {
    files: ['**/*.test.ts', '**/src/testing/**'],
    rules: {
      '@typescript-eslint/no-explicit-any': 'off',
      'vue/require-default-prop': 'off',
    },
  },
  prettier,
)
