// Importing a generated picture into the media library. Every import the
// service carries out stores a new media item, so an import whose outcome is
// not known (its answer lost, a proxy's page, a "busy" or "too many requests"
// in its place) is guarded: that picture is not offered again for the signed-in
// identity while the window lives, from whichever view shows it. The guard is
// kept on the query cache from the press until the service has decided
// (`keptRequestIds`, the request's own address standing for its id): a stored
// picture forgets it, and so does the service's own refusal.
import type { QueryClient } from '@tanstack/react-query';

import { isServiceRefusal, keptRequestIds, type KeptRequestIds } from '../api/keptRequestIds';
import type { MediaItem } from '../media';
import { aiApi } from './aiService';

/** The guarded imports of the signed-in identity. */
export const pictureImports = (client: QueryClient, scope: string): KeptRequestIds => keptRequestIds(client, 'ai-picture-imports', scope);

const importOf = (generationId: string, index: number) => `/content-ai/generations/${generationId}/images/${index}/import`;

/** Whether picture `index` of the generation may already be in the library (its import under way or undecided). */
export const importGuarded = (imports: KeptRequestIds, generationId: string, index: number): boolean =>
  imports.get(importOf(generationId, index)) !== undefined;

/** Imports picture `index`; its guard stays unless the service stored it or refused the request itself. */
export async function importPicture(imports: KeptRequestIds, generationId: string, index: number): Promise<MediaItem> {
  const request = importOf(generationId, index);
  imports.keep(request, request);
  try {
    const media = await aiApi.importImage(generationId, index);
    imports.forget(request);
    return media;
  } catch (failure) {
    if (isServiceRefusal(failure)) imports.forget(request);
    throw failure;
  }
}

/** The mutation key of a generation's imports: while one runs, that generation's pictures wait. */
export const importMutationKey = (scope: string, generationId: string) => ['ai-picture-import', scope, generationId] as const;
