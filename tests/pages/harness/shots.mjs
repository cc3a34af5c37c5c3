// Screenshots of the pages a test opens: build/pages/<test file>/<step>.png,
// one per named step. A step name says what the picture shows.
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';

const STEP_NAME = /^[a-z0-9]+(-[a-z0-9]+)*$/;

export class Shots {
  #taken = new Set();

  constructor(folder) {
    this.folder = folder;
    // A run leaves only its own pictures: none from an earlier run of the file.
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
  }

  /** Takes the picture of `page` for step `name` (lower-case words joined by "-", unique in the file). */
  async take(page, name) {
    if (!STEP_NAME.test(name)) throw new Error(`step name "${name}": lower-case words joined by "-"`);
    if (this.#taken.has(name)) throw new Error(`step name "${name}" is used twice in this test file`);
    this.#taken.add(name);
    const file = path.join(this.folder, `${name}.png`);
    // The window's size, as the user sees it: the frame scrolls inside its
    // panels, and a full-page picture (a relayout at the content's height)
    // costs a third of a page test's time.
    await page.screenshot({ path: file, animations: 'disabled' });
    return file;
  }
}
