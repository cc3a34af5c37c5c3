// The state of one invitation flow: which invitation is selected, how the
// address is proven, and the late-answer guards of every request.
import { useCallback, useEffect, useRef, useState } from 'react';

import { ApiError } from '../api/client';
import { invitationsApi } from '../api/service';
import type { Identity } from '../workspace/identity';
import { failureText } from '../foundation/failureText';
import { sameAddress, type Invitation } from './invitation';
import { dropVerification, readVerification, saveVerification, type VerificationRecord } from './store';
import { useTimers } from '../foundation/timers';

export const POLL_MS = 2500;

export type FlowMode = 'code' | 'email';

export function useInvitationFlow(initialToken: string, identity: Identity | undefined) {
  const timers = useTimers();
  const [token, setToken] = useState(initialToken);
  const [email, setEmailState] = useState(() => identity?.user.email ?? readVerification()?.email ?? '');
  const [mode, setModeState] = useState<FlowMode>('code');
  const [verified, setVerified] = useState(identity?.user.emailVerified ?? false);
  const [registered, setRegistered] = useState(false);
  const [selected, setSelected] = useState<Invitation | null>(null);
  const [found, setFound] = useState<Invitation[] | null>(null);
  const [reading, setReading] = useState(false);
  const [verification, setVerificationState] = useState<VerificationRecord | null>(() => readVerification());
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Grows when the view goes away: answers of an older generation are dropped.
  const generation = useRef(0);
  useEffect(() => {
    const mine = generation.current;
    return () => void (generation.current = mine + 1);
  }, []);
  const live = useCallback(() => {
    const mine = generation.current;
    return () => generation.current === mine;
  }, []);

  const select = useCallback((invitation: Invitation) => {
    setSelected(invitation);
    setEmailState(invitation.email);
    setRegistered(invitation.registered === true);
    setError(null);
  }, []);

  const setVerification = useCallback((record: VerificationRecord | null) => {
    if (record) saveVerification(record);
    else dropVerification();
    setVerificationState(record);
  }, []);

  const userVerified = identity?.user.emailVerified === true;
  const recordMatches = verification !== null && sameAddress(verification.email, email);

  // With a token: read the invitation it names.
  useEffect(() => {
    if (!token) return undefined;
    let current = true;
    setReading(true);
    invitationsApi
      .preview(token)
      .then((invitation) => current && select(invitation))
      .catch((failure: unknown) => current && setError(failureText(failure, '请求失败')))
      .finally(() => current && setReading(false));
    return () => void (current = false);
  }, [token, select]);

  // Signed in with a proven address and no token: the user's own invitations.
  useEffect(() => {
    if (token || !userVerified) return undefined;
    let current = true;
    setReading(true);
    invitationsApi
      .pending()
      .then((answer) => {
        if (!current) return;
        const items = Array.isArray(answer.items) ? answer.items : [];
        setFound(items);
        if (items.length === 1) select(items[0]);
      })
      .catch((failure: unknown) => current && setError(failureText(failure, '请求失败')))
      .finally(() => current && setReading(false));
    return () => void (current = false);
  }, [token, userVerified, select]);

  // The verified flag holds only for the user's own proven address or the record's.
  useEffect(() => {
    if (!userVerified && !recordMatches) setVerified(false);
  }, [userVerified, recordMatches]);

  // Waiting for the e-mail to be confirmed: ask every 2.5 s.
  useEffect(() => {
    if (token || verified || !verification || !recordMatches) return undefined;
    let current = true;
    let timer: unknown;
    const ask = async () => {
      try {
        const status = await invitationsApi.verificationStatus(verification.token);
        if (!current) return;
        if (status.verified === true) {
          setNotice('邮箱已验证，可以继续加入团队。');
          setError(null);
          const answer = await invitationsApi.received(verification.token);
          if (!current) return;
          const items = Array.isArray(answer.items) ? answer.items : [];
          setFound(items);
          if (items.length === 1) select(items[0]);
          setVerified(true);
          return;
        }
      } catch (failure) {
        if (!current) return;
        setError(failureText(failure, '暂时无法检查验证状态'));
        const gone = failure instanceof ApiError && failure.status === 404;
        if (gone || readVerification() === null) {
          setVerification(null);
          return;
        }
      }
      timer = timers.setTimeout(() => void ask(), POLL_MS);
    };
    void ask();
    return () => {
      current = false;
      timers.clearTimeout(timer);
    };
  }, [timers, token, verified, verification, recordMatches, select, setVerification]);

  return {
    token,
    setToken,
    email,
    setEmail(value: string) {
      setEmailState(value);
      setNotice(null);
      setFound(null);
    },
    mode,
    setMode(value: FlowMode) {
      setModeState(value);
      setError(null);
    },
    verified,
    setVerified,
    registered,
    setRegistered,
    selected,
    select,
    found,
    reading,
    verification,
    setVerification,
    recordMatches,
    error,
    setError,
    notice,
    setNotice,
    busy,
    setBusy,
    live,
  };
}

export type FlowState = ReturnType<typeof useInvitationFlow>;
