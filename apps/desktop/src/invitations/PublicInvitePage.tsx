// The page invitation e-mails link to: it shows the invitation and hands it to
// the desktop program through an ostrelin:// link.
import { useCallback, useEffect, useRef, useState } from 'react';

import { jsonBody, request } from '../api/client';
import logo from '../assets/ostrelin-logo.svg';
import { DOWNLOADS_SITE } from '../foundation/config';
import { roleLabel, type Invitation } from './invitation';
import { readInvitation } from '../api/records/invitationRecords';
import { PUBLIC_REQUEST } from './publicRequest';
import { usePublicPageHead } from './publicHead';
import { isInvitationToken } from './token';
import { QueryFailure } from '../ui/QueryState';
import './publicPages.css';
import { useTimers } from '../foundation/timers';

const OPEN_AFTER_MS = 350;

/** The "token" parameter of the address's fragment when it is a token. */
export function fragmentToken(): string {
  const token = new URLSearchParams(window.location.hash.replace(/^#/, '')).get('token') ?? '';
  return isInvitationToken(token) ? token : '';
}

export function PublicBrand() {
  return (
    <a className="public-brand" href={DOWNLOADS_SITE} target="_blank" rel="noreferrer">
      <img src={logo} alt="Ostrelin" width={134} height={32} />
    </a>
  );
}

export function PublicInvitePage() {
  const [token] = useState(fragmentToken);
  const [invitation, setInvitation] = useState<Invitation | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [followed, setFollowed] = useState(false);
  const [copy, setCopy] = useState<string | null>(null);
  const linkRef = useRef<HTMLAnchorElement>(null);
  usePublicPageHead(invitation ? `加入「${invitation.organization.name}」` : '团队邀请');

  const preview = useCallback(() => {
    if (!token) return () => undefined;
    let current = true;
    setLoading(true);
    setError(null);
    request('/auth/invitations/preview', { ...PUBLIC_REQUEST, method: 'POST', body: jsonBody({ token }) })
      .then(readInvitation)
      .then((answer) => current && setInvitation(answer))
      .catch((failure: unknown) => current && setError((failure as Error).message || '暂时无法连接，请稍后重试'))
      .finally(() => current && setLoading(false));
    return () => void (current = false);
  }, [token]);
  useEffect(preview, [preview]);

  const timers = useTimers();
  const joinable = invitation !== null && (invitation.state === 'pending' || invitation.state === 'accepted');
  useEffect(() => {
    if (!joinable) return undefined;
    const timer = timers.setTimeout(() => linkRef.current?.click(), OPEN_AFTER_MS);
    return () => timers.clearTimeout(timer);
  }, [timers, joinable]);

  const link = `${window.location.origin}/invite#token=${encodeURIComponent(token)}`;
  const copyLink = () =>
    navigator.clipboard.writeText(link).then(
      () => setCopy('邀请链接已复制'),
      () => setCopy('复制失败，请手动复制浏览器地址。'),
    );

  return (
    <div className="public-page">
      <PublicBrand />
      <main className="public-card">
        <p className="signin-eyebrow">Ostrelin 团队邀请</p>
        <h1>{invitation ? `加入「${invitation.organization.name}」` : '打开团队邀请'}</h1>
        {!token ? <p className="alert alert-error">邀请链接不完整，请从邀请邮件重新打开。</p> : null}
        {loading ? <p role="status">正在读取邀请…</p> : null}
        {error !== null ? <QueryFailure className="public-error" text={error} onRetry={preview} retryLabel="重新加载" /> : null}
        {invitation && !joinable ? (
          <p className="alert alert-warning">
            {invitation.state === 'expired' ? '邀请已过期' : '邀请已撤销'}，请联系团队管理员重新发送邀请。
          </p>
        ) : null}
        {invitation && joinable ? (
          <>
            <p>
              {invitation.invitedBy} 邀请你以{roleLabel(invitation.role)}身份加入团队。
            </p>
            <p>请使用 {invitation.email} 继续。</p>
            <a
              ref={linkRef}
              className="btn btn-primary"
              href={`ostrelin://invite?token=${encodeURIComponent(token)}`}
              onClick={() => setFollowed(true)}
            >
              打开 Ostrelin
            </a>
            <p className="public-status" role="status">
              {followed
                ? '如果浏览器询问是否打开 Ostrelin，请选择允许。如果没有打开，请安装最新版客户端，再回到此页重试。'
                : '正在尝试打开 Ostrelin…'}
            </p>
          </>
        ) : null}
        {token ? (
          <section className="public-help">
            <h2>尚未安装或无法打开？下载最新版客户端</h2>
            <a className="btn" href={`${DOWNLOADS_SITE}/download`} target="_blank" rel="noreferrer">
              下载 Ostrelin
            </a>
            <ol>
              <li>下载并安装 Ostrelin。</li>
              <li>回到此页面，点击「打开 Ostrelin」。</li>
              <li>在客户端完成登录或注册，确认加入团队。</li>
            </ol>
            <p className="field-note">即使关闭了此页面，也可以在客户端选择「加入团队」，验证受邀邮箱后找回邀请。</p>
            <button type="button" className="btn btn-sm" onClick={() => void copyLink()}>
              {copy === '邀请链接已复制' ? copy : '复制邀请链接'}
            </button>
            {copy !== null && copy !== '邀请链接已复制' ? <p className="alert alert-error">{copy}</p> : null}
          </section>
        ) : null}
      </main>
    </div>
  );
}
