// This device's identifier: made once, then the same for the life of the
// page's local storage. Every lease and remote-session request carries it.
import { STORAGE_KEYS } from '../../foundation/storage';

export function deviceId(storage: Storage = window.localStorage): string {
  const stored = storage.getItem(STORAGE_KEYS.deviceId);
  if (stored) return stored;
  const made = crypto.randomUUID();
  storage.setItem(STORAGE_KEYS.deviceId, made);
  return made;
}
