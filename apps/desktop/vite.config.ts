import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

import { automationExtensionId } from './scripts/automation-extension-id.mjs';
import { supportPicture } from './scripts/support-picture';

// Values of the deployment come from the build (CMake passes the same values
// to the program), so the front end and the shell never disagree.
function fromBuild(name: string): string {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: build the front end through CMake (cmake --build build)`);
  }
  return value;
}

// The exit-IP lookup addresses: four "https://" addresses joined by ",".
function lookupAddresses(): string[] {
  const addresses = fromBuild('OSTRELIN_LOOKUP_ADDRESSES').split(',');
  if (addresses.length !== 4 || addresses.some((address) => !/^https:\/\/[^/\s]+\/\S*$/.test(address))) {
    throw new Error('OSTRELIN_LOOKUP_ADDRESSES must hold four https:// addresses joined by ","');
  }
  return addresses;
}

// Unit tests that need a process of their own: Node's streams and WebCrypto,
// which a VM context lacks, or a time zone set before the first date is made.
const OWN_PROCESS_TESTS = [
  'src/agent/fetchMediaAsset.test.ts',
  'src/api/transfer.test.ts',
  'src/automation-engine/api/runAsset.test.ts',
  'src/media/upload.test.ts',
  'src/organization/audit/auditQuery.test.ts',
];

export default defineConfig({
  plugins: [react(), supportPicture(process.env.OSTRELIN_SUPPORT_QR_PNG)],
  clearScreen: false,
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  define: {
    __OSTRELIN_APP_VERSION__: JSON.stringify(fromBuild('OSTRELIN_APP_VERSION')),
    __OSTRELIN_SERVICE_HOST__: JSON.stringify(fromBuild('OSTRELIN_SERVICE_HOST')),
    __OSTRELIN_DOWNLOADS_SITE__: JSON.stringify(fromBuild('OSTRELIN_DOWNLOADS_SITE')),
    __OSTRELIN_LOOKUP_ADDRESSES__: JSON.stringify(lookupAddresses()),
    __OSTRELIN_AUTOMATION_EXTENSION_ID__: JSON.stringify(automationExtensionId()),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every file stays a file of its own: the window's policy has no data: scripts.
    assetsInlineLimit: 0,
    target: 'es2022',
    // One stylesheet for the whole program, read with the page: WebKit does not
    // draw what a page adds while a stylesheet it inserted is loading, so a
    // page's own stylesheet, loaded as the page opens, would hide the loading
    // screen shown meanwhile (an empty window after sign-in, the frame without
    // a page between two loading screens).
    cssCodeSplit: false,
  },
  test: {
    // A small fixed pool: CI machines have two cores, and more workers than
    // cores only make each one's start (jsdom) slower than its time limit.
    maxWorkers: 2,
    testTimeout: 30_000,
    hookTimeout: 60_000,
    teardownTimeout: 60_000,
    projects: [
      {
        // Each file in a VM context of its own inside long-lived workers: jsdom
        // is loaded once per worker instead of once per file, which took most
        // of the run's time.
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          pool: 'vmThreads',
          include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
          exclude: OWN_PROCESS_TESTS,
        },
      },
      {
        extends: true,
        test: { name: 'unit-own-process', environment: 'jsdom', include: OWN_PROCESS_TESTS },
      },
      {
        // Tests of build steps run a real Vite build: minutes on a busy machine.
        extends: true,
        test: { name: 'build', environment: 'node', include: ['scripts/**/*.test.ts'], testTimeout: 600_000 },
      },
    ],
  },
});
