// The automation extension's identifier for the front end's build: the
// build's value (CMake passes the one the shell uses), else derived from the
// key in the shipped extension's manifest by Chromium's rule (the first 128
// bits of the key's SHA-256, each hex digit 0-f written as a letter a-p), as
// cmake/extension_id.py does.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

export function automationExtensionId(env = process.env) {
  if (env.OSTRELIN_AUTOMATION_EXTENSION_ID) return env.OSTRELIN_AUTOMATION_EXTENSION_ID;
  const manifest = JSON.parse(readFileSync(new URL('../../../automation-extension/manifest.json', import.meta.url), 'utf8'));
  const digest = createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex').slice(0, 32);
  return [...digest].map((digit) => String.fromCharCode(97 + Number.parseInt(digit, 16))).join('');
}
