// What the content editor and the writing panel beside it hand each other.
// The panel belongs to the AI area; the frame hands it to the editor.
import type { ComponentType } from 'react';

import type { MediaItem } from '../media';
import type { AiImage, AiText } from './contentDocument';

/** An image the editor hands over for editing; `seq` tells one request from the next. */
export interface EditRequest {
  media: MediaItem;
  seq: number;
}

export interface WritingPanelProps {
  scope: string;
  contentId: string | null;
  /** The editor's title, body and hashtags now. */
  document: { title: string; body: string; hashtags: string[] };
  attachedIds: readonly string[];
  media: ReadonlyMap<string, MediaItem>;
  /** The editor is read-only or busy (uploading, saving, importing). */
  disabled: boolean;
  editRequest: EditRequest | null;
  onApplyTexts(texts: AiText[]): void;
  onAddImage(image: AiImage): void;
  onImporting(importing: boolean): void;
  onClose(): void;
}

/** The writing panel, drawn beside the editor while it is open. */
export type WritingPanelSlot = ComponentType<WritingPanelProps>;
