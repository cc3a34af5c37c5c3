// What other areas use of the content library: the service calls (the agent
// executor) and the document operations (the AI writing panel). Its pages are
// in pages.ts.
export { storedAiSessionId } from './aiSession';
export {
  appendedBody,
  applyAiImage,
  applyAiText,
  attributeField,
  documentOf,
  formOf,
  setCover,
  type AiField,
  type AiImage,
  type AiText,
  type ContentDocument,
  type ContentForm,
  type TextField,
} from './contentDocument';
export { BODY_LIMIT, codePointCount, contentDisplayName, MAX_ATTACHMENTS, type AiSource, type ContentItem } from './contentItem';
export {
  archiveContent,
  contentFilters,
  contentQueryKeys,
  copyContent,
  getContent,
  listContents,
  loadMediaURL,
  mediaAccess,
  saveContent,
  type ContentFilter,
} from './contentService';
export { joinTags, parseHashtags, parseTags } from './tags';
export type { EditRequest, WritingPanelProps } from './writingPanel';
export type { PublicationsTabProps, PublishDialogProps } from './ContentDetailPage';
