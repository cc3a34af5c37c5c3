// A page-test file whose start-up fails: its helper process never says it is
// ready. harness.test.mjs runs it through run.mjs, which must end it at once.
import { before, test } from 'node:test';

import { ChildLines } from './child-lines.mjs';

before(async () => {
  await new ChildLines('sleep', ['600']).ready(200);
});

test('never runs: the start-up failed', () => undefined);
