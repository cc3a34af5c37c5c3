import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { expect, it } from "vitest";

import { AUTOMATION_EXTENSION_ID } from "./nodeContract";

// The browser derives an extension's id from its manifest key: the first 128
// bits of the key's SHA-256, each hex digit written as a letter a-p.
it("the extension id is the one the browser derives from the shipped extension's key", () => {
  const manifestPath = resolve(__dirname, "../../../../../tests/extension/manifest.json");
  const { key } = JSON.parse(readFileSync(manifestPath, "utf8")) as { key: string };
  const digest = createHash("sha256").update(Buffer.from(key, "base64")).digest("hex").slice(0, 32);
  const id = [...digest].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join("");
  expect(AUTOMATION_EXTENSION_ID).toBe(id);
});
