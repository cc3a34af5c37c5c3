// The invitation flow: find an invitation by token, code or proven e-mail
// address, then join its organisation. Used on the sign-in page, by the root
// while signed out, and in the workspace's "加入团队" dialog.
import { useState, type FormEvent, type ReactNode } from 'react';

import { ApiError } from '../api/client';
import { authApi, invitationsApi } from '../api/service';
import type { InvitationReference } from '../api/records/invitationRecords';
import type { Identity } from '../workspace/identity';
import { PasswordField, TextField } from '../ui/PasswordField';
import { failureText } from '../foundation/failureText';
import { tokenStore } from '../foundation/storage';
import type { IdentityChangeRunner } from '../workspace/identityChange';
import { expiryText, roleLabel, sameAddress, type Invitation } from './invitation';
import { dropVerification, markInvitationHandled, offerInvitation } from './store';
import { parseInvitationToken } from './token';
import { useInvitationFlow, type FlowState } from './useInvitationFlow';
import './invitations.css';
import { ErrorText } from '../ui/ErrorText';

export interface InvitationFlowProps {
  token: string;
  identity?: Identity;
  navigation?: ReactNode;
  onSuccess: (answer: { token: string }) => void;
  onClose: () => void;
  onSwitchAccount?: () => void;
  runner?: IdentityChangeRunner;
}

function Header({ flow }: { flow: FlowState }) {
  const { selected, mode } = flow;
  const subtitle = selected
    ? `${selected.invitedBy} 邀请你加入团队`
    : mode === 'code'
      ? '输入管理员发给你的邀请码，也可以粘贴邀请链接'
      : '验证受邀邮箱，查找你的团队邀请';
  return (
    <header className="signin-heading">
      <p className="signin-eyebrow">团队邀请</p>
      <h1>{selected ? `加入「${selected.organization.name}」` : '加入已有团队'}</h1>
      <p className="signin-subtitle">{subtitle}</p>
      {selected ? (
        <p className="invitation-meta">
          <span className="invitation-role">{roleLabel(selected.role)}</span>
          <span>有效期至 {expiryText(selected.expiresAt)}</span>
        </p>
      ) : null}
    </header>
  );
}

function CodeForm({ flow }: { flow: FlowState }) {
  const [code, setCode] = useState('');
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (flow.busy || !code.trim()) return;
    flow.setBusy(true);
    flow.setError(null);
    const live = flow.live();
    try {
      const parsed = parseInvitationToken(code);
      const token = parsed || (await invitationsApi.code(code)).token;
      if (!live()) return;
      flow.setToken(token);
      offerInvitation(token);
    } catch (failure) {
      if (live()) flow.setError(failureText(failure, '邀请码无效或已失效'));
    } finally {
      if (live()) flow.setBusy(false);
    }
  };
  return (
    <form className="signin-form" onSubmit={submit} noValidate>
      <TextField
        label="邀请码"
        placeholder="例如 K7MP9-XQ2RH，也可粘贴邀请链接"
        value={code}
        onChange={setCode}
        maxLength={512}
        disabled={flow.busy}
        autoFocus
      />
      <button type="submit" className="btn btn-primary signin-submit" disabled={flow.busy || !code.trim()}>
        {flow.busy ? '正在查找…' : '查看邀请'}
      </button>
    </form>
  );
}

function EmailForm({ flow, signedIn }: { flow: FlowState; signedIn: boolean }) {
  const locked = flow.selected !== null || signedIn || flow.verified;
  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (flow.busy || !flow.email.trim()) return;
    flow.setBusy(true);
    flow.setError(null);
    const live = flow.live();
    try {
      const record = await invitationsApi.verifyEmail(flow.email.trim());
      if (!live()) return;
      flow.setVerification({ token: record.token, email: record.email, expiresAt: record.expiresAt });
      flow.setEmail(record.email);
      flow.setVerified(false);
      flow.setNotice('验证邮件已发送。点击邮件中的验证按钮后，返回这里即可继续。');
    } catch (failure) {
      if (live()) flow.setError(failureText(failure, '发送失败，请重试'));
    } finally {
      if (live()) flow.setBusy(false);
    }
  };
  return (
    <form className="signin-form" onSubmit={send} noValidate>
      <TextField
        label="受邀邮箱"
        type="email"
        value={flow.email}
        onChange={flow.setEmail}
        readOnly={locked}
        badge={flow.verified ? '已验证' : undefined}
        placeholder="name@company.com"
        disabled={flow.busy}
      />
      {flow.verified ? null : (
        <button type="submit" className="btn btn-primary signin-submit" disabled={flow.busy || !flow.email.trim()}>
          {flow.busy ? '发送中…' : flow.recordMatches ? '重新发送验证邮件' : '验证邮箱并继续'}
        </button>
      )}
    </form>
  );
}

function FoundInvitations({ flow }: { flow: FlowState }) {
  if (flow.found === null) return null;
  if (flow.found.length === 0) return <p className="field-note">该邮箱暂无有效邀请，请联系团队管理员。</p>;
  return (
    <ul className="found-invitations">
      {flow.found.map((invitation) => (
        <li key={invitation.id}>
          <button type="button" className="found-invitation" onClick={() => flow.select(invitation)}>
            <strong>{invitation.organization.name}</strong>
            <span>
              {roleLabel(invitation.role)} · {invitation.invitedBy} 邀请你加入
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

function joinLabel(invitation: Invitation, signedIn: boolean, registered: boolean, busy: boolean): string {
  if (busy) return '正在进入团队…';
  if (invitation.state === 'accepted') return signedIn ? '进入团队' : '登录并进入团队';
  if (signedIn) return '加入并进入团队';
  return registered ? '登录并加入团队' : '注册并加入团队';
}

function JoinForm({ flow, invitation, props }: { flow: FlowState; invitation: Invitation; props: InvitationFlowProps }) {
  const signedIn = props.identity !== undefined;
  const [displayName, setDisplayName] = useState('');
  const [password, setPassword] = useState('');
  const needsPassword = !signedIn;
  const needsName = !signedIn && !flow.registered;
  const ready = !flow.busy && (!needsPassword || [...password].length >= 8) && (!needsName || displayName.trim() !== '');

  const join = async (): Promise<{ token: string }> => {
    const reference: InvitationReference = flow.token ? { token: flow.token } : { invitationId: invitation.id };
    const verificationToken = flow.recordMatches && flow.verification ? { verificationToken: flow.verification.token } : {};
    if (signedIn) return invitationsApi.accept({ ...reference, ...verificationToken });
    if (flow.registered) {
      return invitationsApi.join({ ...reference, ...verificationToken, email: flow.email, password });
    }
    const invitationRef = flow.token ? { invitationToken: flow.token } : { invitationId: invitation.id };
    return authApi.register({
      displayName: displayName.trim(),
      email: flow.email,
      password,
      ...invitationRef,
      ...verificationToken,
    });
  };

  const finish = (answer: { token: string }) => {
    tokenStore.save(answer);
    // Handled is the flow's own invitation only: a join without a token leaves no mark.
    markInvitationHandled(flow.token);
    dropVerification();
    setPassword('');
    props.onSuccess(answer);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    if (signedIn && props.runner) {
      const live = flow.live();
      flow.setBusy(true);
      await props.runner.run(async () => finish(await join()));
      if (live()) flow.setBusy(false);
      return;
    }
    flow.setBusy(true);
    flow.setError(null);
    const live = flow.live();
    try {
      const answer = await join();
      if (live()) finish(answer);
    } catch (failure) {
      if (!live()) return;
      flow.setError(failureText(failure, '加入失败，请重试'));
      if (failure instanceof ApiError && failure.status === 403 && !props.identity?.user.emailVerified) {
        flow.setVerified(false);
        flow.setVerification(null);
      }
    } finally {
      if (live()) flow.setBusy(false);
    }
  };

  return (
    <form className="signin-form" onSubmit={submit} noValidate>
      <TextField
        label="受邀邮箱"
        type="email"
        value={flow.email}
        onChange={() => undefined}
        readOnly
        badge={flow.verified ? '已验证' : undefined}
      />
      {needsName ? (
        <TextField
          label="姓名"
          placeholder="你的姓名"
          value={displayName}
          onChange={setDisplayName}
          autoComplete="name"
          disabled={flow.busy}
        />
      ) : null}
      {needsPassword ? (
        <PasswordField
          label={flow.registered ? '账号密码' : '设置密码'}
          placeholder={flow.registered ? '输入你的账号密码' : '至少 8 个字符'}
          autoComplete={flow.registered ? 'current-password' : 'new-password'}
          value={password}
          onChange={setPassword}
          maxLength={72}
          disabled={flow.busy}
        />
      ) : null}
      <button type="submit" className="btn btn-primary signin-submit" disabled={!ready}>
        {joinLabel(invitation, signedIn, flow.registered, flow.busy)}
      </button>
      {signedIn ? null : (
        <button
          type="button"
          className="btn btn-ghost"
          onClick={() => {
            flow.setRegistered(!flow.registered);
            flow.setError(null);
            setPassword('');
          }}
        >
          {flow.registered ? '没有账号？注册并加入' : '已有账号？登录并加入'}
        </button>
      )}
    </form>
  );
}

function Body({ flow, props }: { flow: FlowState; props: InvitationFlowProps }) {
  const { selected } = flow;
  const { identity } = props;
  if (flow.reading)
    return (
      <p className="field-note" role="status">
        正在读取邀请…
      </p>
    );
  if (selected && (selected.state === 'expired' || selected.state === 'revoked')) {
    return <p className="alert alert-warning">{selected.state === 'expired' ? '邀请已过期' : '邀请已撤销'}，请联系管理员重新邀请。</p>;
  }
  if (selected && identity && !sameAddress(selected.email, identity.user.email)) {
    return (
      <div className="invitation-mismatch">
        <p>
          当前登录的是 {identity.user.email}，请切换为受邀邮箱 {selected.email}。
        </p>
        <button type="button" className="btn btn-primary" onClick={props.onSwitchAccount}>
          切换账号继续
        </button>
      </div>
    );
  }
  const joinAllowed = flow.verified || (flow.token !== '' && selected !== null);
  if (selected && joinAllowed) return <JoinForm flow={flow} invitation={selected} props={props} />;
  if (!selected && flow.mode === 'code') return <CodeForm flow={flow} />;
  return (
    <>
      <EmailForm flow={flow} signedIn={identity !== undefined} />
      {flow.mode === 'email' && flow.verified && !selected ? <FoundInvitations flow={flow} /> : null}
    </>
  );
}

export function InvitationFlow(props: InvitationFlowProps) {
  const flow = useInvitationFlow(props.token, props.identity);
  const signedIn = props.identity !== undefined;
  const footerLabel = signedIn ? '取消' : flow.token || flow.selected ? '暂不加入' : '返回登录';
  return (
    <div className="invitation-flow">
      {props.navigation}
      <Header flow={flow} />
      {flow.notice ? (
        <p className="alert alert-success" role="status">
          {flow.notice}
        </p>
      ) : null}
      {flow.error !== null ? <ErrorText>{flow.error}</ErrorText> : null}
      <Body flow={flow} props={props} />
      <div className="invitation-footer">
        {flow.selected ? null : (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => flow.setMode(flow.mode === 'code' ? 'email' : 'code')}>
            {flow.mode === 'code' ? '通过邮箱查找邀请' : '输入邀请码'}
          </button>
        )}
        <button type="button" className="btn btn-sm" onClick={props.onClose}>
          {footerLabel}
        </button>
      </div>
    </div>
  );
}
