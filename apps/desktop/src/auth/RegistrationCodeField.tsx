// The "邮箱验证码" field of the team registration with its send button,
// cool-down and note.
import { useEffect, useRef, useState } from 'react';

import { authApi } from '../api/service';
import { failureText } from '../foundation/failureText';
import { belongsTo, codeAddress, coolDownSeconds, isCodeAddress, sendButtonLabel, typeCode, type CodeRecord } from './registrationCode';
import { useTimers } from '../foundation/timers';
import { ErrorText } from '../ui/ErrorText';

export function RegistrationCodeField(props: { email: string; record: CodeRecord; onRecord: (record: CodeRecord) => void; busy: boolean }) {
  const { email, record, onRecord, busy } = props;
  const [sending, setSending] = useState(false);
  const [coolDownEnds, setCoolDownEnds] = useState(0);
  const timers = useTimers();
  const [now, setNow] = useState(() => timers.now());
  const [error, setError] = useState<string | null>(null);
  const latestEmail = useRef(email);
  const mounted = useRef(true);
  latestEmail.current = email;
  const address = codeAddress(email);
  const coolDown = coolDownSeconds(coolDownEnds, now);
  const counting = coolDown > 0;

  useEffect(() => () => void (mounted.current = false), []);
  useEffect(() => setError(null), [email]);
  // Counts the cool-down down once a second.
  useEffect(() => {
    if (!counting) return undefined;
    const timer = timers.setInterval(() => setNow(timers.now()), 1000);
    return () => timers.clearInterval(timer);
  }, [timers, counting]);

  const send = async () => {
    setSending(true);
    setError(null);
    try {
      const answer = await authApi.registrationCode(address);
      if (!mounted.current) return;
      const ends = timers.now() + Math.max(0, Number(answer.retryAfter) || 0) * 1000;
      setCoolDownEnds(ends);
      setNow(timers.now());
      if (codeAddress(latestEmail.current) === address) {
        onRecord({ email: answer.email, token: answer.token, expiresAt: answer.expiresAt, code: '' });
      }
    } catch (failure) {
      if (mounted.current) setError(failureText(failure, '发送失败，请稍后重试'));
    } finally {
      if (mounted.current) setSending(false);
    }
  };

  const owned = belongsTo(record, email);
  return (
    <div className="field">
      <label className="field-label" htmlFor="registration-code">
        邮箱验证码
      </label>
      <span className="code-input">
        <input
          id="registration-code"
          className="input"
          inputMode="numeric"
          autoComplete="one-time-code"
          placeholder="6 位验证码"
          value={owned ? record.code : ''}
          onChange={(event) => onRecord(typeCode(record, email, event.target.value))}
          disabled={busy}
        />
        <button
          type="button"
          className="btn"
          disabled={sending || coolDown > 0 || busy || !isCodeAddress(address)}
          onClick={() => void send()}
        >
          {sendButtonLabel({ sending, coolDown, record, email })}
        </button>
      </span>
      {owned && record.token ? <p className="field-note">验证码已发送至 {record.email}，10 分钟内有效。</p> : null}
      {error !== null ? <ErrorText>{error}</ErrorText> : null}
    </div>
  );
}
