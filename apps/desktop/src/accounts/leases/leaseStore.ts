// The leases this device holds, by account id, in the page's local storage.
// Three rules are the only ways it is written:
//   store  - replaces the account's entry unless that holds a strictly
//            greater fencing token (a stale write never undoes a newer lease);
//   merge  - overlays fields onto the entry of the same lease, by rule 1;
//   forget - deletes the entry of the same lease.
// "Same lease": equal leaseId, sessionId and fencingToken.
import { STORAGE_KEYS } from '../../foundation/storage';
import { isFencingToken, sameLease, type LeaseRecord } from './leaseRecord';

type LeaseTable = Record<string, LeaseRecord>;

export class LeaseStore {
  private readonly listeners = new Set<() => void>();
  private snapshotText: string | null = null;
  private snapshot: LeaseTable = {};

  constructor(private readonly storage: () => Storage = () => window.localStorage) {}

  /** Every stored record by account id; missing or corrupt text reads as none. */
  all(): LeaseTable {
    const text = this.storage().getItem(STORAGE_KEYS.localLeases);
    if (text === this.snapshotText) return this.snapshot;
    this.snapshotText = text;
    this.snapshot = parseTable(text);
    return this.snapshot;
  }

  /** The stored lease of an account. */
  get(accountId: string): LeaseRecord | undefined {
    return Object.hasOwn(this.all(), accountId) ? this.all()[accountId] : undefined;
  }

  /** Rule 1. */
  store(record: LeaseRecord): void {
    const table = this.all();
    const current = Object.hasOwn(table, record.accountId) ? table[record.accountId] : undefined;
    if (current && isFencingToken(current.fencingToken) && current.fencingToken > record.fencingToken) return;
    this.write({ ...table, [record.accountId]: record });
  }

  /** Rule 2: `record` (a stored record overlaid with an answer) is written only over the same lease. */
  merge(record: LeaseRecord): void {
    const current = this.get(record.accountId);
    if (current && sameLease(current, record)) this.store({ ...current, ...record });
  }

  /** Rule 3. */
  forget(record: LeaseRecord): void {
    const current = this.get(record.accountId);
    if (!current || !sameLease(current, record)) return;
    const { [record.accountId]: _gone, ...rest } = this.all();
    this.write(rest);
  }

  /** Calls `listener` after every write (of this page or, through the storage event, another window). */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    const heard = (event: StorageEvent) => {
      if (event.key === STORAGE_KEYS.localLeases || event.key === null) listener();
    };
    window.addEventListener('storage', heard);
    return () => {
      this.listeners.delete(listener);
      window.removeEventListener('storage', heard);
    };
  }

  private write(table: LeaseTable): void {
    this.storage().setItem(STORAGE_KEYS.localLeases, JSON.stringify(table));
    for (const listener of [...this.listeners]) listener();
  }
}

function parseTable(text: string | null): LeaseTable {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    return value as LeaseTable;
  } catch {
    return {};
  }
}

/** The page's one lease store. */
export const leaseStore = new LeaseStore();
