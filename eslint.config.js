// Lint rules of the repository's JavaScript outside the front end's src/
// (apps/desktop/eslint.config.js holds those): the service stand-in, the page
// and end-to-end tests, the automation extension and the build scripts. The
// packages come from the front end's installation, the one the build sets up.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const fromFrontEnd = createRequire(new URL('./apps/desktop/package.json', import.meta.url));
const load = async (name) => (await import(pathToFileURL(fromFrontEnd.resolve(name)).href)).default;
const js = await load('@eslint/js');
const globals = await load('globals');

export default [
  { ignores: ['apps/desktop/', '**/node_modules/', 'build*/', '**/dist/'] },
  js.configs.recommended,
  {
    files: ['**/*.{js,mjs,cjs}'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: globals.node },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  },
  {
    // Tests hand functions to the browser page they drive (page.evaluate).
    files: ['tests/**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Node's CommonJS modules: the stand-in service and its routes.
    files: ['**/*.cjs', 'tests/standin-service/**/*.js'],
    languageOptions: { sourceType: 'commonjs' },
  },
  {
    // The extension's scripts share one global scope in the browser (its
    // service worker's importScripts, a page's script tags).
    files: ['automation-extension/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, ...globals.serviceworker, ...globals.webextensions },
    },
  },
];
