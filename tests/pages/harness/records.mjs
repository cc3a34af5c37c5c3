// Service records the page tests seed into the stand-in, complete, with what
// a test names laid over them.
import { randomUUID } from 'node:crypto';

const AT = '2026-03-01T08:00:00Z';

/** A content of the library (data.contents of the stand-in). */
export function contentRecord(organizationId, fields = {}) {
  return {
    id: randomUUID(),
    organizationId,
    name: '春季上新',
    title: '',
    body: '正文',
    link: '',
    tags: [],
    hashtags: [],
    mediaIds: [],
    coverId: '',
    revision: 1,
    archivedAt: null,
    creatorName: '',
    updaterName: '',
    createdAt: AT,
    updatedAt: AT,
    ...fields,
  };
}

/** An automation recording of the service (data.automationRecordings of the stand-in). */
export function recordingRecord(organizationId, fields = {}) {
  return {
    organizationId,
    id: randomUUID(),
    accountId: null,
    name: '操作录制',
    platform: 'TikTok',
    state: 'completed',
    events: [],
    graph: null,
    updatedAt: AT,
    ...fields,
  };
}
