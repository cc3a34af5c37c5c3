// The service calls of publishing.
import { jsonBody, request } from '../api/client';
import { pathSegment } from '../api/pathSegment';
import type { ConnectionAsset, PlatformConnection } from './connections';
import { CONNECTIONS_PAGE } from './connections';
import type { CreatorInfo, TikTokMediaType } from './channelRules';

export const PUBLICATIONS_PAGE = 20;

export interface Publication {
  id: string;
  providerKey: string;
  targetName: string;
  contentRevision: number;
  mediaType: string;
  createdAt: string;
  status: string;
  errorMessage?: string | null;
  syncError?: string | null;
  metrics?: { share_url?: unknown } | null;
  publicPostId?: string | null;
  publishId?: string | null;
  retrySafe?: boolean;
}

export interface PublicationRequest {
  providerKey?: 'instagram';
  connectionId: string;
  assetId: string;
  expectedRevision: number;
  idempotencyKey: string;
  confirmed: true;
  options: Record<string, unknown>;
}

export type PublicationAction = 'refresh' | 'cancel' | 'retry';

const base = (contentId: string) => `/contents/${pathSegment(contentId)}`;

export const publicationService = {
  list: (contentId: string, offset: number) =>
    request<{ items: Publication[]; total: number }>(`${base(contentId)}/publications?limit=${PUBLICATIONS_PAGE}&offset=${offset}`),
  submit: (contentId: string, body: PublicationRequest) =>
    request<Publication>(`${base(contentId)}/publications`, { method: 'POST', body: jsonBody(body) }),
  act: (contentId: string, publicationId: string, action: PublicationAction) =>
    request<Publication>(`${base(contentId)}/publications/${pathSegment(publicationId)}/${action}`, {
      method: 'POST',
      body: jsonBody({ confirmed: action === 'retry' }),
    }),
  preview: (contentId: string, target: { connectionId: string; assetId: string; mediaType: TikTokMediaType }) =>
    request<CreatorInfo>(`${base(contentId)}/publication-preview`, { method: 'POST', body: jsonBody(target) }),
  providers: () => request<{ items: { key: string; name: string }[] }>('/platform-providers'),
  connections: (offset: number) =>
    request<{ items: PlatformConnection[]; total: number }>(`/platform-connections?limit=${CONNECTIONS_PAGE}&offset=${offset}`),
  assets: (connectionId: string) => request<{ items: ConnectionAsset[] }>(`/platform-connections/${pathSegment(connectionId)}/assets`),
};
