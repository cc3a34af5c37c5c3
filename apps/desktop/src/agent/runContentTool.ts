// The content tools over the content service calls: paging with a next
// offset, defaults for a new content, and writes only against the revision
// the agent read.
import { ApiError } from '../api/client';
import {
  archiveContent,
  copyContent,
  getContent,
  listContents,
  saveContent,
  type ContentDocument,
  type ContentFilter,
  type ContentItem,
} from '../contents';
import { AGENT_MESSAGES, contentRevisionMismatch } from './messages';
import type { ToolArguments } from './toolContext';

export interface ContentCalls {
  list(filter: ContentFilter): Promise<{ items: unknown[]; total: number }>;
  get(contentId: string): Promise<ContentItem>;
  save(document: ContentDocument, current: ContentItem | null): Promise<ContentItem>;
  copy(contentId: string): Promise<ContentItem>;
  /** Archives a content that is not archived, restores one that is. */
  toggleArchive(content: ContentItem): Promise<ContentItem>;
}

/** The content library's service calls. */
export const contentCalls: ContentCalls = {
  list: (filter) => listContents(filter),
  get: (contentId) => getContent(contentId),
  save: (document, current) => saveContent(document, current),
  copy: (contentId) => copyContent(contentId),
  toggleArchive: (content) => archiveContent(content),
};

const EDITABLE = ['name', 'title', 'body', 'link', 'tags', 'hashtags', 'mediaIds', 'coverId'] as const;

const EMPTY_DOCUMENT: ContentDocument = {
  name: '',
  title: '',
  body: '',
  link: '',
  tags: [],
  hashtags: [],
  mediaIds: [],
  coverId: '',
};

const SEARCH_DEFAULTS: ContentFilter = { search: '', kind: '', tag: '', author: '', archived: false, offset: 0 };

function fieldsOf(args: ToolArguments): Record<string, unknown> {
  const fields = args.fields;
  return typeof fields === 'object' && fields !== null && !Array.isArray(fields) ? (fields as Record<string, unknown>) : {};
}

async function conflictAware<T>(write: () => Promise<T>): Promise<T> {
  try {
    return await write();
  } catch (failure) {
    if (failure instanceof ApiError && failure.status === 409) throw new Error(AGENT_MESSAGES.contentConflict, { cause: failure });
    throw failure;
  }
}

/** The stored content, when it still has the revision the agent expects. */
async function currentAt(args: ToolArguments, calls: ContentCalls, active: () => Promise<void>): Promise<ContentItem> {
  const current = await calls.get(String(args.contentId));
  if (current.revision !== args.expectedRevision) throw new Error(contentRevisionMismatch(current.revision));
  await active();
  return current;
}

export async function runContentTool(
  tool: string,
  args: ToolArguments,
  calls: ContentCalls,
  active: () => Promise<void>,
): Promise<unknown> {
  await active();
  switch (tool) {
    case 'search_contents': {
      const filter = { ...SEARCH_DEFAULTS, ...args } as ContentFilter;
      const page = await calls.list(filter);
      const next = Number(filter.offset) + page.items.length;
      return { ...page, nextOffset: next < page.total ? next : null };
    }
    case 'create_content': {
      const document = { ...EMPTY_DOCUMENT, ...fieldsOf(args) } as ContentDocument;
      await active();
      return conflictAware(() => calls.save(document, null));
    }
    case 'get_content':
      return calls.get(String(args.contentId));
    case 'copy_content':
      return calls.copy(String(args.contentId));
    case 'update_content': {
      const current = await currentAt(args, calls, active);
      const fields = fieldsOf(args);
      const document: Record<string, unknown> = {};
      for (const key of EDITABLE) document[key] = Object.hasOwn(fields, key) ? fields[key] : current[key];
      if (current.aiSources !== undefined) document.aiSources = current.aiSources;
      return conflictAware(() => calls.save(document as unknown as ContentDocument, current));
    }
    case 'archive_content':
    case 'restore_content': {
      const current = await currentAt(args, calls, active);
      const archived = current.archivedAt !== null && current.archivedAt !== undefined;
      if (archived === (tool === 'archive_content')) return current;
      return conflictAware(() => calls.toggleArchive(current));
    }
    default:
      throw new Error(AGENT_MESSAGES.unsupported);
  }
}
