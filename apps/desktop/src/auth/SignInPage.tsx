// The sign-in page: sign in, create a team with an e-mailed code, or join a
// team by invitation.
import { useId, useState, type FormEvent } from 'react';

import { authApi } from '../api/service';
import { tokenStore } from '../foundation/storage';
import { InvitationFlow } from '../invitations';
import { AccountEntryTabs, type EntryTab } from './AccountEntryTabs';
import { PasswordField, TextField } from '../ui/PasswordField';
import { failureText } from '../foundation/failureText';
import { RegistrationCodeField } from './RegistrationCodeField';
import { EMPTY_CODE_RECORD, registerBlocker, registerBody, signInBlocker, type CodeRecord } from './registrationCode';
import { signIn } from './session';
import { SignInFrame } from './SignInFrame';
import { UpdateBanner } from '../updates';
import { ErrorText } from '../ui/ErrorText';

const FAILURE_FALLBACK = '操作失败，请稍后重试';

export function SignInPage({ onSignedIn, onOpenAbout }: { onSignedIn: () => void; onOpenAbout: () => void }) {
  const [tab, setTab] = useState<EntryTab>('login');
  const [displayName, setDisplayName] = useState('');
  const [organizationName, setOrganizationName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [record, setRecord] = useState<CodeRecord>(EMPTY_CODE_RECORD);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const headingId = useId();
  const blockerId = useId();
  const register = tab === 'register';

  const changeTab = (next: EntryTab) => {
    setTab(next);
    setError(null);
  };

  if (tab === 'join') {
    return (
      <SignInFrame>
        <InvitationFlow
          token=""
          navigation={<AccountEntryTabs current="join" onChange={changeTab} />}
          onSuccess={() => onSignedIn()}
          onClose={() => changeTab('login')}
        />
      </SignInFrame>
    );
  }

  const fields = { displayName, organizationName, email, password };
  const blocker = register ? registerBlocker(fields, record) : signInBlocker(email, password);
  const ready = blocker === null;
  const reason = busy ? null : blocker;
  // A failure is about what was sent: typing anew ends it.
  const edited =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      set(value);
      setError(null);
    };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    setError(null);
    try {
      if (register) tokenStore.save(await authApi.register(registerBody(fields, record)));
      else await signIn(email, password);
      onSignedIn();
    } catch (failure) {
      setError(failureText(failure, FAILURE_FALLBACK));
      setBusy(false);
    }
  };

  return (
    <SignInFrame
      banner={<UpdateBanner onOpen={onOpenAbout} />}
      footer={
        <button type="button" className="btn btn-ghost btn-sm signin-about" onClick={onOpenAbout}>
          关于与更新
        </button>
      }
    >
      <AccountEntryTabs current={tab} onChange={changeTab} />
      <header className="signin-heading">
        <p className="signin-eyebrow">欢迎使用</p>
        <h1 id={headingId}>{register ? '创建团队' : '登录 Ostrelin'}</h1>
        <p className="signin-subtitle">{register ? '创建账号并成为团队所有者' : '使用你的工作邮箱继续'}</p>
      </header>
      <form className="signin-form" onSubmit={submit} noValidate aria-labelledby={headingId}>
        {register ? (
          <>
            <TextField
              label="姓名"
              placeholder="你的姓名"
              value={displayName}
              onChange={edited(setDisplayName)}
              disabled={busy}
              autoComplete="name"
            />
            <TextField
              label="团队名称"
              placeholder="例如：极光科技"
              value={organizationName}
              onChange={edited(setOrganizationName)}
              disabled={busy}
            />
          </>
        ) : null}
        <TextField
          label="邮箱"
          inputMode="email"
          autoComplete="username"
          placeholder="name@company.com"
          value={email}
          onChange={edited(setEmail)}
          disabled={busy}
          autoFocus
        />
        {register ? <RegistrationCodeField email={email} record={record} onRecord={edited(setRecord)} busy={busy} /> : null}
        <PasswordField
          label="密码"
          placeholder="至少 8 个字符"
          autoComplete={register ? 'new-password' : 'current-password'}
          value={password}
          onChange={edited(setPassword)}
          disabled={busy}
        />
        <button
          type="submit"
          className="btn btn-primary signin-submit"
          disabled={busy || !ready}
          aria-describedby={reason !== null ? blockerId : undefined}
        >
          {busy ? '处理中…' : register ? '创建并进入' : '登录'}
        </button>
        {/* Below the button, so that a failure never moves the button under the pointer. */}
        {error !== null ? <ErrorText>{error}</ErrorText> : null}
        {/* The line keeps its room when it has nothing to say, so nothing under it moves. */}
        <p id={blockerId} className="signin-blocker">
          {reason}
        </p>
      </form>
    </SignInFrame>
  );
}
