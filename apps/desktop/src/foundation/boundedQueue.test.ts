// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { BoundedQueue } from './boundedQueue';

/** A piece of work that ends when the test says. */
function piece(name: string, log: string[]) {
  let end!: () => void;
  const ended = new Promise<void>((resolve) => (end = resolve));
  return { work: () => (log.push(name), ended), end: () => end() };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('BoundedQueue', () => {
  it('runs background work in order within its places, and first work ahead of it in the places left', async () => {
    const log: string[] = [];
    const queue = new BoundedQueue(3, 2);
    const polls = ['p1', 'p2', 'p3', 'p4'].map((name) => piece(name, log));
    const done = polls.map(({ work }) => queue.runInBackground(work));
    await settle();
    expect(log).toEqual(['p1', 'p2']);

    // The place kept from the background is taken at once; another first piece waits ahead of p3.
    const user = piece('u1', log);
    const sync = piece('s1', log);
    void queue.run(user.work);
    void queue.run(sync.work);
    await settle();
    expect(log).toEqual(['p1', 'p2', 'u1']);
    polls[0].end();
    await settle();
    expect(log).toEqual(['p1', 'p2', 'u1', 's1']);
    user.end();
    await settle();
    expect(log).toEqual(['p1', 'p2', 'u1', 's1', 'p3']);
    expect(queue.waiting).toBe(1);
    for (const each of [polls[1], polls[2], polls[3], sync]) each.end();
    await Promise.all(done);
    expect(log).toEqual(['p1', 'p2', 'u1', 's1', 'p3', 'p4']);
  });

  it("a piece's failure, thrown or returned, is its caller's alone and frees its place", async () => {
    const queue = new BoundedQueue(1);
    const thrown = queue.run(() => {
      throw new Error('thrown');
    });
    const rejected = queue.run(() => Promise.reject(new Error('rejected')));
    const after = queue.runInBackground(async () => 'ran');
    await expect(thrown).rejects.toThrow('thrown');
    await expect(rejected).rejects.toThrow('rejected');
    await expect(after).resolves.toBe('ran');
  });

  it('dropping the waiting pieces fails each of them unrun; those under way end as they would', async () => {
    const log: string[] = [];
    const queue = new BoundedQueue(2, 1);
    const running = [piece('u1', log), piece('p1', log)];
    const first = queue.run(running[0].work);
    const poll = queue.runInBackground(running[1].work);
    const waiting = [queue.run(piece('u2', log).work), queue.runInBackground(piece('p2', log).work)];
    await settle();
    queue.dropWaiting(new Error('closed'));
    expect(queue.waiting).toBe(0);
    for (const dropped of waiting) await expect(dropped).rejects.toThrow('closed');
    for (const each of running) each.end();
    await Promise.all([first, poll]);
    const later = piece('u3', log);
    const afterwards = queue.run(later.work);
    later.end();
    await afterwards;
    expect(log).toEqual(['u1', 'p1', 'u3']);
  });
});
