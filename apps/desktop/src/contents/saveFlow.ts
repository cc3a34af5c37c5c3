// The content editor's saving and its conflict: whether a save runs or has
// just succeeded, the last save's failure (a revision conflict offers loading
// the latest version), and the dialog that loads it.

export interface SaveFlow {
  /** "saved" until the form is changed again. */
  phase: 'editing' | 'saving' | 'saved';
  failure: { message: string; conflict: boolean } | null;
  reload: { open: boolean; error: string | null };
}

export type SaveEvent =
  | { type: 'edited' }
  | { type: 'saveStarted' }
  | { type: 'saveSucceeded' }
  | { type: 'saveFailed'; message: string; conflict: boolean }
  | { type: 'reloadAsked' }
  | { type: 'reloadStarted' }
  | { type: 'reloadFailed'; message: string }
  | { type: 'reloaded' }
  | { type: 'reloadCancelled' };

export const SAVE_FLOW_START: SaveFlow = { phase: 'editing', failure: null, reload: { open: false, error: null } };

export function saveFlow(state: SaveFlow, event: SaveEvent): SaveFlow {
  switch (event.type) {
    case 'edited':
      return state.phase === 'saved' ? { ...state, phase: 'editing' } : state;
    case 'saveStarted':
      return { ...state, phase: 'saving', failure: null };
    case 'saveSucceeded':
      return { ...state, phase: 'saved' };
    case 'saveFailed':
      return { ...state, phase: 'editing', failure: { message: event.message, conflict: event.conflict } };
    case 'reloadAsked':
      return { ...state, reload: { open: true, error: null } };
    case 'reloadStarted':
      return { ...state, reload: { ...state.reload, error: null } };
    case 'reloadFailed':
      return { ...state, reload: { ...state.reload, error: event.message } };
    case 'reloaded':
      return { ...state, failure: null, reload: { open: false, error: null } };
    case 'reloadCancelled':
      return { ...state, reload: { open: false, error: null } };
  }
}
