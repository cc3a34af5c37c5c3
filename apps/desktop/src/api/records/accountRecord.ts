// An account as the service lists it, and the texts the pages show for it.
import { id, listOf, number, oneOf, optionalText, readWith, record, text, textOrNull, texts } from '../read';

export type AccountState = 'available' | 'in_use' | 'recovering' | 'proxy_error' | 'archived';
export type EnvironmentOs = 'windows' | 'macos';
export type ConnectionMode = 'direct' | 'proxy';
export type FingerprintMode = 'fixed' | 'per_session';
export type UserDataMode = 'persistent' | 'ephemeral';

export interface Occupant {
  type: string;
  displayName?: string | null;
  email?: string | null;
  automationRunId?: string | null;
}

export interface Geolocation {
  source?: string;
  country?: string;
  city?: string;
  ip?: string;
  [field: string]: unknown;
}

export interface FingerprintConfig {
  locale?: { primary?: string; languages?: string[]; source?: string };
  timezone?: { id?: string; source?: string };
  geolocation?: Geolocation;
  [field: string]: unknown;
}

// A type, not an interface: the service's record keeps every member it sent,
// so an account passes where a record of any members is taken.
export type Account = {
  id: string;
  organizationId: string;
  displayName: string;
  platform: string;
  environmentOs: EnvironmentOs;
  groupId: string | null;
  state: AccountState;
  accessRole: string;
  occupiedBy: Occupant | null;
  connectionMode: ConnectionMode;
  networkProfileId: string | null;
  fingerprintMode: FingerprintMode;
  userDataMode: UserDataMode;
  fingerprintConfig: FingerprintConfig;
  fingerprintDigest: string;
  currentUserDataRevision: number;
  updatedAt: string;
};

export interface AccountPage {
  items: Account[];
  total: number;
  nextCursor?: string | null;
}

export const STATE_LABELS: Record<AccountState, string> = {
  available: '可用',
  in_use: '使用中',
  recovering: '待恢复',
  proxy_error: '代理异常',
  archived: '已归档',
};

export const OS_LABELS: Record<EnvironmentOs, string> = { windows: 'Windows', macos: 'macOS' };

export const lastSix = (id: string) => id.slice(-6);

/** The line under the name: the id's end, and the data policy of a per-session account. */
export function accountSubline(account: Pick<Account, 'id' | 'fingerprintMode' | 'userDataMode'>): string {
  const base = `ID · ${lastSix(account.id)}`;
  if (account.fingerprintMode !== 'per_session') return base;
  return `${base} · 动态 · ${account.userDataMode === 'ephemeral' ? '不保留数据' : '保留数据'}`;
}

export interface OccupancyText {
  lines: string[];
  title?: string;
}

/** Who holds the account, as the list's occupancy column says it. */
export function occupancyText(account: Pick<Account, 'state' | 'occupiedBy'>): OccupancyText {
  const occupant = account.occupiedBy;
  if (occupant?.type === 'cloud_agent') {
    const run = occupant.automationRunId;
    return { lines: [`运行 · ${run ? lastSix(run) : '未知'}`], title: `云端自动化 · 运行 ${run || '未知'}` };
  }
  if (occupant) {
    const lines = [occupant.displayName ?? '', occupant.email ?? ''].filter(Boolean);
    return { lines, title: lines.join(' · ') || undefined };
  }
  if (account.state === 'in_use') return { lines: ['占用者未知'] };
  if (account.state === 'recovering') return { lines: ['待确认旧会话'] };
  return { lines: ['未占用'] };
}

// ---- reading the service's answers ----------------------------------------------

const locale = record({ primary: optionalText(), languages: texts().optional(), source: optionalText() });
const timezone = record({ id: optionalText(), source: optionalText() });
const geolocation = record({ source: optionalText(), country: optionalText(), city: optionalText(), ip: optionalText() });

const fingerprintConfigSchema = record({
  locale: locale.optional().catch(undefined),
  timezone: timezone.optional().catch(undefined),
  geolocation: geolocation.optional().catch(undefined),
}).catch({});

const occupantSchema = record({
  type: text(),
  displayName: textOrNull(),
  email: textOrNull(),
  automationRunId: textOrNull(),
})
  .nullable()
  .catch(null);

/** An account with every field the pages read; unknown states and systems stay as sent (or empty). */
export const accountSchema = record({
  id: id(),
  organizationId: text(),
  displayName: text(),
  platform: text(),
  environmentOs: text(),
  groupId: textOrNull(),
  state: text(),
  accessRole: text(),
  occupiedBy: occupantSchema,
  connectionMode: oneOf(['direct', 'proxy'], 'direct'),
  networkProfileId: textOrNull(),
  fingerprintMode: oneOf(['fixed', 'per_session'], 'fixed'),
  userDataMode: oneOf(['persistent', 'ephemeral'], 'persistent'),
  fingerprintConfig: fingerprintConfigSchema,
  fingerprintDigest: text(),
  currentUserDataRevision: number(),
  updatedAt: text(),
});

const accountPageSchema = record({
  items: listOf(accountSchema),
  total: number(),
  nextCursor: textOrNull(),
});

export const readAccount = (answer: unknown): Account => readWith(accountSchema, answer, '账号') as Account;
export const readAccountPage = (answer: unknown): AccountPage =>
  accountPageSchema.catch({ items: [], total: 0, nextCursor: null }).parse(answer) as AccountPage;

// ---- what the editor and the list send -----------------------------------------

/** The body that creates an account. */
export interface AccountCreationBody {
  displayName: string;
  groupId: string | null;
  platform: string;
  environmentOs: EnvironmentOs;
  fingerprintConfig: FingerprintConfig;
  fingerprintMode: FingerprintMode;
  userDataMode: UserDataMode;
  connectionMode: ConnectionMode;
  networkProfileId: string | null;
}

/** The fields an update changes; the ones left out stay as they are. */
export type AccountUpdateBody = Partial<
  Pick<AccountCreationBody, 'displayName' | 'groupId' | 'connectionMode' | 'networkProfileId' | 'fingerprintMode' | 'userDataMode'>
>;
