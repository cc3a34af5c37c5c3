// The front end's lint rules. Besides the usual TypeScript and React hook
// rules, the import rules keep the layers of src/ apart:
//   shared (foundation, api, ui, workspace)  <-  areas  <-  frame  <-  main.tsx
// Shared code imports no area and not the frame; an area imports neither the
// frame nor main.tsx, and another area only through that area's index.ts; the
// frame reaches an area through its index.ts and pages.ts; no import cycle.
import { readdirSync } from 'node:fs';

import js from '@eslint/js';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const SHARED = ['foundation', 'api', 'ui', 'workspace'];
// Folders that are neither an area nor code: test support and pictures.
const OTHER = ['frame', 'testing', 'assets'];
const AREAS = readdirSync('src', { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !SHARED.includes(entry.name) && !OTHER.includes(entry.name))
  .map((entry) => entry.name);

const src = (path) => `./src/${path}`;

const layerZones = [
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
  ...[...AREAS.map((from) => ({ from, target: 'testing', except: ['./index.ts'] }))].map(({ from, target, except }) => ({
    target: src(target),
    from: src(from),
    except,
    message: `Test support uses an area only through its index.ts (${from}/index.ts).`,
  })),
  ...AREAS.map((from) => ({
    target: src('frame'),
    from: src(from),
    except: ['./index.ts', './pages.ts'],
    message: `The frame uses an area only through its index.ts and pages.ts (${from}/).`,
  })),
];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver()],
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-duplicates': 'error',
      'import-x/no-restricted-paths': ['error', { zones: layerZones }],
    },
  },
  {
    // Page scripts run inside a browser page, with the values their runner puts in front.
    files: ['src/**/*.page.js'],
    languageOptions: { globals: { ...globals.browser, COLLECTION_HOSTS: 'readonly', $input: 'readonly' } },
  },
);
