// What the rows and cards offer for one account, read from its entry (or
// none) and this device: the same rules for both places.
import type { Account } from '../../api/records/accountRecord';
import { statusLabel, tone, type RemoteTone } from './remoteLabels';
import { hasActiveSession, hasLiveSession, isWaiting, type RemoteEntry } from './remoteRecords';

export interface EntryView {
  label: string;
  tone: RemoteTone;
  error: string;
  busy: boolean;
  mediaUrl: string;
  /** A start request still waits. */
  waiting: boolean;
  /** The session is active and this device controls it. */
  controlledHere: boolean;
  /** The session is active and another device controls it. */
  elsewhere: boolean;
  ended: boolean;
  /** A session that has not ended. */
  live: boolean;
  /** "云端启动" may be asked (row menu). */
  canStart: boolean;
  /** The card's start button is enabled. */
  startEnabled: boolean;
  running: boolean;
  createdAt?: string;
}

export function entryView(account: Account, entry: RemoteEntry | undefined, deviceId: string): EntryView {
  const shown = entry ?? { account, mediaUrl: '', error: '', busy: false };
  const session = entry?.session;
  const active = entry !== undefined && hasActiveSession(entry);
  const waiting = entry?.startRequest !== undefined && isWaiting(entry.startRequest);
  const busy = entry?.busy ?? false;
  const startable = !busy && account.accessRole !== 'viewer' && account.state === 'available';
  return {
    label: statusLabel({ ...shown, account }),
    tone: tone({ ...shown, account }),
    error: entry?.error ?? '',
    busy,
    mediaUrl: entry?.mediaUrl ?? '',
    waiting,
    controlledHere: active && session?.controllerDeviceId === deviceId,
    elsewhere: active && session?.controllerDeviceId !== deviceId,
    ended: session !== undefined && !hasLiveSession({ session }),
    live: entry !== undefined && hasLiveSession(entry),
    canStart: startable && entry?.startRequest === undefined && !(entry !== undefined && hasLiveSession(entry)),
    startEnabled: startable,
    running: session?.phase === 'running',
    createdAt: session?.createdAt,
  };
}

/**
 * entryView for this device, each view kept while its account record and its
 * entry are the objects it was made from: a row whose account and entry did
 * not change gets the very view it had, and is not drawn again.
 */
export function keptEntryViews(deviceId: string): (account: Account, entry: RemoteEntry | undefined) => EntryView {
  const views = new WeakMap<Account, WeakMap<object, EntryView>>();
  return (account, entry) => {
    let ofAccount = views.get(account);
    if (!ofAccount) views.set(account, (ofAccount = new WeakMap()));
    // Without an entry the view is the account's alone.
    const source = entry ?? account;
    let view = ofAccount.get(source);
    if (!view) ofAccount.set(source, (view = entryView(account, entry, deviceId)));
    return view;
  };
}
