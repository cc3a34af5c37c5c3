import { afterEach, describe, expect, it } from 'vitest';

import { STORAGE_KEYS } from '../../foundation/storage';
import { lease } from '../../testing/accountRoad';
import { LeaseStore } from './leaseStore';

afterEach(() => window.localStorage.clear());

describe('lease store', () => {
  it.each([
    { stored: 7, written: 5, kept: 7 },
    { stored: 7, written: 7, kept: 7, replaced: true },
    { stored: 5, written: 7, kept: 7 },
  ])('writing token $written over $stored keeps $kept', ({ stored, written, kept, replaced }) => {
    const store = new LeaseStore();
    store.store(lease({ fencingToken: stored, leaseId: `l${stored}` }));
    store.store(lease({ fencingToken: written, leaseId: `l${written}`, note: 'second' }));
    expect(store.get(lease().accountId)).toMatchObject({ fencingToken: kept, leaseId: `l${kept}` });
    if (replaced) expect(store.get(lease().accountId)?.note).toBe('second');
  });

  it.each([
    { differs: 'nothing', given: {}, applies: true },
    { differs: 'leaseId', given: { leaseId: 'other' }, applies: false },
    { differs: 'sessionId', given: { sessionId: 'other' }, applies: false },
    { differs: 'fencingToken', given: { fencingToken: 8 }, applies: false },
  ])('merge and forget apply only to the same lease (differs in $differs)', ({ given, applies }) => {
    const store = new LeaseStore();
    store.store(lease());
    store.merge(lease({ ...given, state: 'merged' }));
    expect(store.get(lease().accountId)?.state).toBe(applies ? 'merged' : 'active');
    store.forget(lease(given));
    expect(store.get(lease().accountId) === undefined).toBe(applies);
  });

  it.each(['not json', '[1,2]', 'null'])('reads corrupt text %j as no leases and writes over it', (text) => {
    window.localStorage.setItem(STORAGE_KEYS.localLeases, text);
    const store = new LeaseStore();
    expect(store.all()).toEqual({});
    store.store(lease());
    expect(Object.keys(store.all())).toEqual([lease().accountId]);
  });
});
