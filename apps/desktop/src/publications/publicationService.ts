// The service calls of publishing.
import { jsonBody, request } from '../api/client';
import { pathSegment } from '../api/pathSegment';
import { writeRequest } from '../api/unknownOutcome';
import { boolean, id, listOf, number, optionalText, readWith, record, text, textOrNull, texts, z } from '../api/read';
import { readAssets, readConnectionPage, readProviders } from '../api/records/platformConnectionRecord';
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

/** A publication as the service answers it, read with its defaults. */
const publicationSchema = record({
  id: id(),
  providerKey: text(),
  targetName: text(),
  contentRevision: number(0),
  mediaType: text(),
  createdAt: text(),
  status: text(),
  errorMessage: textOrNull(),
  syncError: textOrNull(),
  metrics: z.record(z.string(), z.unknown()).nullable().catch(null),
  publicPostId: textOrNull(),
  publishId: textOrNull(),
  retrySafe: boolean(false),
});
const publicationPageSchema = record({ items: listOf(publicationSchema), total: number(0) }).catch({ items: [], total: 0 });
const readPublication = (answer: unknown): Publication => readWith(publicationSchema, answer, '发布记录');

/** The creator's settings of a TikTok account; what is missing or of another type is left out. */
const creatorInfoSchema = record({
  creator_nickname: optionalText(),
  creator_username: optionalText(),
  privacy_level_options: texts().optional().catch(undefined),
  comment_disabled: z.boolean().optional().catch(undefined),
  duet_disabled: z.boolean().optional().catch(undefined),
  stitch_disabled: z.boolean().optional().catch(undefined),
  max_video_post_duration_sec: z.number().finite().optional().catch(undefined),
}).catch({});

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
  list: async (contentId: string, offset: number): Promise<{ items: Publication[]; total: number }> =>
    readWith(
      publicationPageSchema,
      await request(`${base(contentId)}/publications?limit=${PUBLICATIONS_PAGE}&offset=${offset}`),
      '发布记录列表',
    ),
  submit: async (contentId: string, body: PublicationRequest) =>
    readPublication(await request(`${base(contentId)}/publications`, { method: 'POST', body: jsonBody(body) })),
  act: async (contentId: string, publicationId: string, action: PublicationAction) =>
    readPublication(
      await writeRequest(`${base(contentId)}/publications/${pathSegment(publicationId)}/${action}`, {
        method: 'POST',
        body: jsonBody({ confirmed: action === 'retry' }),
      }),
    ),
  preview: async (contentId: string, target: { connectionId: string; assetId: string; mediaType: TikTokMediaType }): Promise<CreatorInfo> =>
    creatorInfoSchema.parse(await request(`${base(contentId)}/publication-preview`, { method: 'POST', body: jsonBody(target) })),
  providers: async (): Promise<{ items: { key: string; name: string }[] }> => readProviders(await request('/platform-providers')),
  connections: async (offset: number): Promise<{ items: PlatformConnection[]; total: number | null }> =>
    readConnectionPage(await request(`/platform-connections?limit=${CONNECTIONS_PAGE}&offset=${offset}`)),
  assets: async (connectionId: string): Promise<{ items: ConnectionAsset[] }> =>
    readAssets(await request(`/platform-connections/${pathSegment(connectionId)}/assets`)),
};
