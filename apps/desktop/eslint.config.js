// The front end's lint rules. Besides the usual TypeScript and React hook
// rules, the import rules keep the layers of src/ apart:
//   foundation  <-  api, ui  <-  workspace  <-  areas  <-  frame  <-  main.tsx
// Shared code imports nothing above it; an area imports neither the frame nor
// main.tsx, and another area only through that area's index.ts; the frame
// reaches an area through its index.ts and pages.ts; no ring between areas
// (eslint/areaRings.js) and no `export *` in an area's index; product code never
// imports testing/; no import cycle. The page's clock, timers and network
// calls go through one module each: the service's request function, the
// transfers of outside addresses and the timers.
// Every path is taken from this file's own folder, so ESLint run from any
// folder (an editor's at the repository root) reads the same rules.
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import js from '@eslint/js';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

import { noRingRule } from './eslint/areaRings.js';

const HERE = dirname(fileURLToPath(import.meta.url));

// The shared folders from the bottom up: each may use only those before it
// (api and ui stand side by side on foundation).
const SHARED_ORDER = [
  { folder: 'foundation', below: [] },
  { folder: 'api', below: ['foundation'] },
  { folder: 'ui', below: ['foundation'] },
  { folder: 'workspace', below: ['foundation', 'api', 'ui'] },
];
const SHARED = SHARED_ORDER.map(({ folder }) => folder);
// Folders that are neither an area nor code: test support and pictures.
const OTHER = ['frame', 'testing', 'assets'];
const AREAS = readdirSync(join(HERE, 'src'), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !SHARED.includes(entry.name) && !OTHER.includes(entry.name))
  .map((entry) => entry.name);

const src = (path) => `./src/${path}`;

// Test files and the test support: they may use testing/ and fakes.
const TEST_FILES = ['src/**/*.test.ts', 'src/**/*.test.tsx', 'src/**/*.bench.ts', 'src/testing/**'];
// The only modules that reach the network or the clock directly.
const NETWORK_AND_CLOCK = ['src/api/client.ts', 'src/api/transfer.ts', 'src/foundation/timers.ts'];

const sharedOrderZones = SHARED_ORDER.filter(({ below }) => below.length < SHARED.length - 1).map(({ folder, below }) => ({
  target: src(folder),
  from: SHARED.filter((other) => other !== folder && !below.includes(other)).map(src),
  message: `Shared folders stand in order (foundation <- api, ui <- workspace): ${folder}/ uses ${below.length ? `only ${below.join(', ')}` : 'no other folder'}.`,
}));

const layerZones = [
  ...sharedOrderZones,
  {
    target: SHARED.map(src),
    from: [...AREAS, 'frame', 'main.tsx'].map(src),
    message: 'Shared code (foundation, api, ui, workspace) imports no area and not the frame.',
  },
  {
    target: AREAS.map(src),
    from: ['frame', 'main.tsx'].map(src),
    message: 'An area imports neither the frame nor main.tsx: what areas share belongs in a shared folder.',
  },
  ...AREAS.flatMap((target) =>
    AREAS.filter((from) => from !== target).map((from) => ({
      target: src(target),
      from: src(from),
      except: ['./index.ts'],
      message: `Another area is used only through its index.ts (${from}/index.ts).`,
    })),
  ),
  ...AREAS.map((from) => ({
    target: src('testing'),
    from: src(from),
    except: ['./index.ts'],
    message: `Test support uses an area only through its index.ts (${from}/index.ts).`,
  })),
  ...AREAS.map((from) => ({
    target: src('frame'),
    from: src(from),
    except: ['./index.ts', './pages.ts'],
    message: `The frame uses an area only through its index.ts and pages.ts (${from}/).`,
  })),
];

// Product code: every file of src/ but the tests and their support.
const productZones = [
  ...layerZones,
  { target: src(''), from: src('testing'), message: 'Product code never imports testing/: fakes and fixtures are for tests.' },
];

// fetch, XMLHttpRequest, the clock and timers, however they are reached.
const TIMERS = ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'];
const NETWORK = ['fetch', 'XMLHttpRequest'];
const networkAndClockMessage =
  'The network and the clock are reached through api/client.ts (the service), api/transfer.ts (outside addresses) and foundation/timers.ts (clock and timers).';
const networkAndClockRules = {
  'no-restricted-globals': ['error', ...[...NETWORK, ...TIMERS].map((name) => ({ name, message: networkAndClockMessage }))],
  'no-restricted-properties': [
    'error',
    { object: 'Date', property: 'now', message: networkAndClockMessage },
    ...['window', 'globalThis', 'self'].flatMap((object) =>
      [...NETWORK, ...TIMERS].map((property) => ({ object, property, message: networkAndClockMessage })),
    ),
  ],
};

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks, areas: { rules: { 'no-ring': noRingRule(join(HERE, 'src'), AREAS) } } },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: join(HERE, 'tsconfig.json') })],
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-duplicates': 'error',
      'areas/no-ring': 'error',
      'import-x/no-restricted-paths': ['error', { zones: productZones, basePath: HERE }],
      ...networkAndClockRules,
    },
  },
  {
    files: TEST_FILES,
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: layerZones, basePath: HERE }],
      'no-restricted-globals': 'off',
      'no-restricted-properties': 'off',
    },
  },
  {
    files: NETWORK_AND_CLOCK,
    rules: { 'no-restricted-globals': 'off', 'no-restricted-properties': 'off' },
  },
  {
    // An area's index.ts names what it gives other areas, one export at a time.
    files: AREAS.map((area) => `src/${area}/index.ts`),
    rules: {
      'no-restricted-syntax': [
        'error',
        { selector: 'ExportAllDeclaration', message: "An area's index.ts names each export: no `export *`." },
      ],
    },
  },
  {
    // The build's own scripts and configuration run in Node.
    files: ['scripts/**/*.{js,mjs,ts}', '*.config.{js,ts}'],
    languageOptions: { globals: globals.node },
  },
  {
    // Page scripts run inside a browser page, with the values their runner puts in front.
    files: ['src/**/*.page.js'],
    languageOptions: { globals: { ...globals.browser, COLLECTION_HOSTS: 'readonly', $input: 'readonly' } },
  },
);
