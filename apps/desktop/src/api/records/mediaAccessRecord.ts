// The addresses the service gives for one media file ("/content-media/{id}"):
// kept as sent, for the reader of each to check (only http(s) addresses are used).
import { record, z } from '../read';

export interface MediaAccess {
  url?: unknown;
  downloadUrl?: unknown;
}

/** The addresses of an answer; an answer that is no record has none. */
export const readMediaAccess = (answer: unknown): MediaAccess =>
  record({ url: z.unknown(), downloadUrl: z.unknown() }).catch({ url: undefined, downloadUrl: undefined }).parse(answer);
