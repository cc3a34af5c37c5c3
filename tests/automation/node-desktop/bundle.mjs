// Bundles the front end's interpreter and lease keeper (entry.ts) into one ES
// module for Node with the front end's own Vite (as the page build does:
// "?raw" imports, the build's values of the deployment); resolves with the
// bundle's path in `outDir`.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontEnd = path.resolve(here, '../../../apps/desktop');
const fromFrontEnd = createRequire(path.join(frontEnd, 'package.json'));

export async function bundleInterpreter(outDir, serviceHost) {
  const { build } = await import(pathToFileURL(fromFrontEnd.resolve('vite')).href);
  const { automationExtensionId } = await import(pathToFileURL(path.join(frontEnd, 'scripts/automation-extension-id.mjs')).href);
  await build({
    configFile: false,
    root: here,
    logLevel: 'warn',
    define: {
      __OSTRELIN_APP_VERSION__: JSON.stringify('0.0.0-test'),
      __OSTRELIN_SERVICE_HOST__: JSON.stringify(serviceHost),
      __OSTRELIN_DOWNLOADS_SITE__: JSON.stringify('https://downloads.invalid'),
      __OSTRELIN_LOOKUP_ADDRESSES__: JSON.stringify([]),
      __OSTRELIN_AUTOMATION_EXTENSION_ID__: JSON.stringify(automationExtensionId()),
    },
    ssr: { noExternal: true },
    build: {
      ssr: path.join(here, 'entry.ts'),
      outDir: path.resolve(outDir),
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      rollupOptions: {
        output: { format: 'es', entryFileNames: 'interpreter.mjs' },
        // React's and React Query's "use client" lines mean nothing in one bundle.
        onwarn(warning, warn) {
          if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
        },
      },
    },
  });
  return path.join(outDir, 'interpreter.mjs');
}
