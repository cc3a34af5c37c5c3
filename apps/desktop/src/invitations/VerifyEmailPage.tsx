// The page verification e-mails link to: one button confirms the address.
import { useState } from 'react';

import { jsonBody, request } from '../api/client';
import { PUBLIC_REQUEST } from './publicRequest';
import { fragmentToken, PublicBrand } from './PublicInvitePage';
import { usePublicPageHead } from './publicHead';
import './publicPages.css';
import { ErrorText } from '../ui/ErrorText';

export function VerifyEmailPage() {
  const [token] = useState(fragmentToken);
  const [state, setState] = useState<'idle' | 'sending' | 'done'>('idle');
  const [error, setError] = useState<string | null>(null);
  usePublicPageHead('邮箱验证');

  const confirm = async () => {
    setState('sending');
    setError(null);
    try {
      await request('/auth/email-verifications/confirm', { ...PUBLIC_REQUEST, method: 'POST', body: jsonBody({ token }) });
      setState('done');
    } catch (failure) {
      setError((failure as Error).message || '验证失败');
      setState('idle');
    }
  };

  return (
    <div className="public-page">
      <PublicBrand />
      <main className="public-card">
        <p className="signin-eyebrow">Ostrelin 邮箱验证</p>
        {state === 'done' ? (
          <>
            <h1>邮箱验证成功</h1>
            <p>请返回 Ostrelin，客户端会自动继续加入团队，无需再次登录。</p>
          </>
        ) : (
          <>
            <h1>确认你的邮箱</h1>
            <p>如果你正在 Ostrelin 中验证邮箱，请点击下方按钮。验证链接 30 分钟内有效。</p>
            {!token ? <p className="alert alert-error">验证链接不完整，请重新发送验证邮件。</p> : null}
            {error !== null ? <ErrorText>{error}</ErrorText> : null}
            <button type="button" className="btn btn-primary" disabled={!token || state === 'sending'} onClick={() => void confirm()}>
              {state === 'sending' ? '正在验证…' : '确认验证邮箱'}
            </button>
          </>
        )}
      </main>
    </div>
  );
}
