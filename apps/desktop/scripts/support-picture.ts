// Build step: ships the customer-support QR code, a deployment asset that the
// repository does not hold. OSTRELIN_SUPPORT_QR_PNG (a CMake cache value)
// names a PNG file; the build copies it into dist/ at the one address the
// front end asks for. Without the setting no picture ships and the support
// dialog shows its fallback text.
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

import { SUPPORT_PICTURE_ADDRESS } from '../src/support/supportPicture';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** The picture's bytes, or an error text naming the file. */
export function readSupportPicture(path: string): Buffer | string {
  let bytes: Buffer;
  try {
    bytes = readFileSync(path);
  } catch (error) {
    return `OSTRELIN_SUPPORT_QR_PNG: cannot read ${path}: ${(error as Error).message}`;
  }
  if (!bytes.subarray(0, PNG_SIGNATURE.length).equals(PNG_SIGNATURE)) {
    return `OSTRELIN_SUPPORT_QR_PNG: ${path} is not a PNG file`;
  }
  return bytes;
}

export function supportPicture(path: string | undefined): Plugin {
  let picture: Buffer | undefined;
  return {
    name: 'ostrelin-support-picture',
    apply: 'build',
    buildStart() {
      if (!path) return;
      const bytes = readSupportPicture(path);
      if (typeof bytes === 'string') this.error(bytes);
      picture = bytes;
    },
    generateBundle() {
      if (picture) this.emitFile({ type: 'asset', fileName: SUPPORT_PICTURE_ADDRESS.slice(1), source: picture });
    },
  };
}
