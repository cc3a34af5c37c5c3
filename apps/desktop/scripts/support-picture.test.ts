// @vitest-environment node
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { afterAll, describe, expect, it } from 'vitest';

const folder = mkdtempSync(join(tmpdir(), 'support-picture-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

// A PNG signature and a little more: the build checks the signature only.
const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('IHDR')]);

async function buildWith(picture: string) {
  const outDir = join(folder, 'dist');
  const previous = process.env.OSTRELIN_SUPPORT_QR_PNG;
  process.env.OSTRELIN_SUPPORT_QR_PNG = picture;
  try {
    await build({
      configFile: join(import.meta.dirname, '../vite.config.ts'),
      logLevel: 'silent',
      build: { outDir, emptyOutDir: true, minify: false },
    });
  } finally {
    process.env.OSTRELIN_SUPPORT_QR_PNG = previous;
  }
  return outDir;
}

describe('support picture in the build', () => {
  it('is copied to the address the front end asks for', async () => {
    const source = join(folder, 'qr.png');
    writeFileSync(source, png);
    const outDir = await buildWith(source);
    expect(readFileSync(join(outDir, 'assets/customer-support-qr-CWCNfOH0.png'))).toEqual(png);
  });

  it('refuses a file that is not a PNG', async () => {
    const source = join(folder, 'qr.jpg');
    writeFileSync(source, '\xff\xd8\xff\xe0 not a png');
    await expect(buildWith(source)).rejects.toThrow(/qr\.jpg is not a PNG file/);
  });
});
