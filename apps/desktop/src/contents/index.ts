// What other areas use of the content library: its pages, the service calls
// (the agent executor) and the document operations (the AI writing panel).
export { ContentDetailPage } from "./ContentDetailPage";
export { ContentEditorPage } from "./ContentEditorPage";
export { ContentListPage } from "./ContentListPage";
export {
  applyAiImage,
  applyAiText,
  attributeField,
  documentOf,
  formOf,
  setCover,
  type AiImage,
  type AiText,
  type ContentDocument,
  type ContentForm,
  type TextField,
} from "./contentDocument";
export { contentDisplayName, type AiSource, type ContentItem } from "./contentItem";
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
} from "./contentService";
export { parseHashtags, parseTags } from "./tags";
