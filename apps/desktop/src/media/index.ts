// What other areas use of the media library. Its page is in pages.ts.
export { AttachmentPreviewDialog } from './AttachmentPreviewDialog';
export { DownloadButton } from './DownloadButton';
export {
  ACCEPTED_MEDIA_TYPES,
  editableImage,
  MEDIA_SIZE_REFUSAL,
  mediaItemSchema,
  refusedBySize,
  webAddress,
  type MediaAccess,
  type MediaItem,
} from './mediaItem';
export type { ImageStudioProps } from './MediaLibraryPage';
export { libraryImports, type LibraryImports } from './libraryImports';
export { mediaApi } from './mediaService';
export { mediaQueryKeys } from './mediaQueries';
export { RepickedUpload } from './repickedUpload';
export { uploadMedia } from './upload';
export { useUploadTasks, type UploadTask } from './useUploadTasks';
