// The guard against leaving a page with unsaved changes: pages report their
// dirty state; in-app navigation and identity changes ask first.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useBlocker } from 'react-router';

import { DangerDialog } from '../ui/DangerDialog';
import { useIdentityChangeRunner } from './identityChange';

export interface UnsavedChanges {
  setDirty(dirty: boolean): void;
  /** Clean: true at once; dirty: asks the user. */
  checkBeforeLeave(): Promise<boolean>;
}

const UnsavedContext = createContext<UnsavedChanges | null>(null);

export function useUnsavedChanges(): UnsavedChanges {
  const value = useContext(UnsavedContext);
  if (!value) throw new Error('useUnsavedChanges outside UnsavedChangesGuard');
  return value;
}

const TITLE = '离开当前页面';

export function UnsavedChangesGuard({ children }: { children: ReactNode }) {
  const runner = useIdentityChangeRunner();
  const [dirty, setDirtyState] = useState(false);
  const dirtyRef = useRef(false);
  const [asking, setAsking] = useState(false);
  // The open question's answer. A question still open when the guard goes
  // away (a 401 signed the user out) is answered "may leave": its page is
  // gone with nothing left to keep, and an unanswered question would hold the
  // identity-change runner for the rest of the program's life.
  const leaveAnswer = useRef<((mayLeave: boolean) => void) | null>(null);

  const setDirty = useCallback((value: boolean) => {
    dirtyRef.current = value;
    setDirtyState(value);
  }, []);

  const answerLeave = useCallback((mayLeave: boolean) => {
    const answer = leaveAnswer.current;
    leaveAnswer.current = null;
    setAsking(false);
    answer?.(mayLeave);
  }, []);

  const checkBeforeLeave = useCallback(() => {
    if (!dirtyRef.current) return Promise.resolve(true);
    leaveAnswer.current?.(false);
    return new Promise<boolean>((resolve) => {
      leaveAnswer.current = resolve;
      setAsking(true);
    });
  }, []);

  useEffect(() => runner.register(checkBeforeLeave), [runner, checkBeforeLeave]);
  useEffect(
    () => () => {
      const answer = leaveAnswer.current;
      leaveAnswer.current = null;
      answer?.(true);
    },
    [],
  );

  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      dirty && (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search),
  );

  const value = useMemo(() => ({ setDirty, checkBeforeLeave }), [setDirty, checkBeforeLeave]);

  return (
    <UnsavedContext.Provider value={value}>
      {children}
      <DangerDialog
        open={asking}
        title={TITLE}
        description="当前页面有未保存的修改，继续将丢失这些修改。"
        confirmLabel="放弃修改并继续"
        onConfirm={() => answerLeave(true)}
        onCancel={() => answerLeave(false)}
      />
      <DangerDialog
        open={blocker.state === 'blocked'}
        title={TITLE}
        description="当前页面有未保存的修改，离开后将丢失。"
        confirmLabel="放弃修改并离开"
        onConfirm={() => {
          setDirty(false);
          blocker.proceed?.();
        }}
        onCancel={() => blocker.reset?.()}
      />
    </UnsavedContext.Provider>
  );
}
