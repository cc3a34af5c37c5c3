// Platform connections as the service sends them (the connections page and the
// publish dialog read them), each read with its defaults.
import { boolean, id, itemsOf, listOf, number, numberOrNull, readWith, record, text, textOrNull, texts, z } from '../read';

export interface PlatformProvider {
  key: string;
  name: string;
  configured: boolean;
  message?: string | null;
  scopes: string[];
}

export type ConnectionStatus = 'pending_authorization' | 'connected' | 'needs_reauthorization' | 'disconnected';

export interface PlatformConnection {
  id: string;
  name: string;
  remark: string;
  providerKey: string;
  status: ConnectionStatus | string;
  subjectName: string;
  externalSubjectId: string;
  scopes: string[];
  browserAccountId: string | null;
  browserAccountName: string | null;
  lastSyncedAt: string | null;
  lastError: string;
  revision: number;
  revocationPending: boolean;
}

export interface ConnectionPage {
  items: PlatformConnection[];
  /** The count of all connections; null when the answer does not say it. */
  total: number | null;
}

export interface AuthorizationSession {
  id: string;
  authorizationUrl: string;
  status: string;
  error?: string | null;
}

export interface AssetCapability {
  key: string;
  status: string;
  reason?: string | null;
}

export interface PlatformAsset {
  id: string;
  name: string;
  type: string;
  externalId: string;
  accessState: string;
  capabilities: AssetCapability[];
}

export interface ConnectionEvent {
  id: string;
  action: string;
  createdAt: string;
}

const providerSchema = record({ key: z.string(), name: text(), configured: boolean(false), message: textOrNull(), scopes: texts() });

const connectionSchema = record({
  id: id(),
  name: text(),
  remark: text(),
  providerKey: text(),
  status: text(),
  subjectName: text(),
  externalSubjectId: text(),
  scopes: texts(),
  browserAccountId: textOrNull(),
  browserAccountName: textOrNull(),
  lastSyncedAt: textOrNull(),
  lastError: text(),
  revision: number(0),
  revocationPending: boolean(false),
});

const sessionSchema = record({ id: id(), authorizationUrl: text(), status: text(), error: textOrNull() });

const assetSchema = record({
  id: id(),
  name: text(),
  type: text(),
  externalId: text(),
  accessState: text(),
  capabilities: listOf(record({ key: z.string(), status: text(), reason: textOrNull() })),
});

const eventSchema = record({ id: id(), action: text(), createdAt: text() });

export const readProviders = (answer: unknown): { items: PlatformProvider[] } => itemsOf(providerSchema).parse(answer);
export const readConnectionPage = (answer: unknown): ConnectionPage =>
  record({ items: listOf(connectionSchema), total: numberOrNull() })
    .catch({ items: [], total: 0 })
    .parse(answer);
export const readConnection = (answer: unknown): PlatformConnection => readWith(connectionSchema, answer, '平台连接');
export const readAuthorizationSession = (answer: unknown): AuthorizationSession => readWith(sessionSchema, answer, '授权会话');
export const readAssets = (answer: unknown): { items: PlatformAsset[] } => itemsOf(assetSchema).parse(answer);
export const readConnectionEvents = (answer: unknown): { items: ConnectionEvent[] } => itemsOf(eventSchema).parse(answer);
