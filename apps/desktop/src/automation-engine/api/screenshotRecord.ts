// The screenshot answers of a run: where to see one, and what an upload stored.
import { number, readWith, record, text } from '../../api/read';
import type { ScreenshotAccess, ScreenshotUpload } from './records';

/** The addresses of a screenshot; a missing one is empty (the viewer says the link has expired). */
export const readScreenshotAccess = (answer: unknown): ScreenshotAccess =>
  readWith(record({ downloadUrl: text(), previewUrl: text() }), answer, '截图地址');

export const readScreenshotUpload = (answer: unknown): ScreenshotUpload =>
  readWith(record({ sha256: text(), bytes: number(0) }), answer, '截图上传结果');
