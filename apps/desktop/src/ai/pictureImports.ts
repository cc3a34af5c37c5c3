// Importing a generated picture into the media library. The import carries no
// key to send again, and each one the service carries out stores a new item:
// it is guarded as a library import (`libraryImports`), so a picture whose
// import is under way or undecided is not offered again for the signed-in
// identity, from whichever view shows it.
import type { LibraryImports, MediaItem } from '../media';
import { aiApi } from './aiService';

const importOf = (generationId: string, index: number) => `/content-ai/generations/${generationId}/images/${index}/import`;

/** Whether picture `index` of the generation may already be in the library (its import under way or undecided). */
export const importGuarded = (imports: LibraryImports, generationId: string, index: number): boolean =>
  imports.guarded(importOf(generationId, index));

/** Imports picture `index`; its guard stays unless the service stored it or took nothing on. */
export const importPicture = (imports: LibraryImports, generationId: string, index: number): Promise<MediaItem> =>
  imports.send(importOf(generationId, index), () => aiApi.importImage(generationId, index));

/** The mutation key of a generation's imports: while one runs, that generation's pictures wait. */
export const importMutationKey = (scope: string, generationId: string) => ['ai-picture-import', scope, generationId] as const;
