// Imports into the media library that carry no key to send again (an AI
// picture's import): every import the service carries out stores a new item.
// From the press until the service has decided, an import is guarded for the
// signed-in identity on the query cache (`keptRequestIds`), so that whichever
// view shows its subject does not offer it again. The service decides by
// storing it, or by an answer that says it took nothing on (`wasNotTakenOn`:
// its own refusal, a 429, a 503), after which the subject is offered again.
// An import whose outcome stays unknown (its answer lost, a gateway's page,
// the service's own 500) stays guarded until the library's list has been read
// again after it (the page shown, or "刷新素材"): the person, told to look
// there, sees whether it was stored, and may then import it again.
import type { QueryClient } from '@tanstack/react-query';

import { keptRequestIds, wasNotTakenOn } from '../api/keptRequestIds';

const UNDER_WAY = 'under-way';
const UNDECIDED = 'undecided';

export interface LibraryImports {
  /** Whether `subject`'s import is under way, or ended without the service deciding. */
  guarded(subject: string): boolean;
  /** Sends the import of `subject`; it stays guarded unless the service stored it or took nothing on. */
  send<T>(subject: string, write: () => Promise<T>): Promise<T>;
  /** Reads the library's list: an import undecided before the read is offered again once it has been read. */
  read<T>(list: () => Promise<T>): Promise<T>;
}

export function libraryImports(client: QueryClient, scope: string): LibraryImports {
  const kept = keptRequestIds(client, 'media-library-imports', scope);
  return {
    guarded: (subject) => kept.get(subject) !== undefined,
    async send(subject, write) {
      kept.keep(subject, UNDER_WAY);
      try {
        const done = await write();
        kept.forget(subject);
        return done;
      } catch (failure) {
        if (wasNotTakenOn(failure)) kept.forget(subject);
        else kept.keep(subject, UNDECIDED);
        throw failure;
      }
    },
    async read(list) {
      const undecided = kept.subjects().filter((subject) => kept.get(subject) === UNDECIDED);
      const page = await list();
      for (const subject of undecided) if (kept.get(subject) === UNDECIDED) kept.forget(subject);
      return page;
    },
  };
}
