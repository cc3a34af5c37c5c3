import { useId, useRef, useState, type FormEvent } from "react";

import logoReverse from "../assets/ostrelin-logo-reverse.svg";
import { signIn } from "./session";
import "./signIn.css";

const FAILURE_FALLBACK = "操作失败，请稍后重试";
const MIN_PASSWORD_LENGTH = 8;

function failureText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : FAILURE_FALLBACK;
}

/** Whether the sign-in form may be sent. */
export function canSignIn(email: string, password: string): boolean {
  return email.trim() !== "" && [...password].length >= MIN_PASSWORD_LENGTH;
}

/** The sign-in page: brand panel and the sign-in form; `onSignedIn` after the token is stored. */
export function SignInPage({ onSignedIn }: { onSignedIn: () => void }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const cardRef = useRef<HTMLElement>(null);
  const headingId = useId();
  const errorId = useId();
  const passwordId = useId();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !canSignIn(email, password)) return;
    setBusy(true);
    setError(null);
    try {
      await signIn(email, password);
      onSignedIn();
    } catch (failure) {
      setError(failureText(failure));
      setBusy(false);
    }
  };

  return (
    <div className="signin">
      <a
        className="skip-link"
        href="#signin-form"
        onClick={(event) => {
          event.preventDefault();
          cardRef.current?.focus();
        }}
      >
        跳到表单
      </a>
      <aside className="signin-brand">
        <img src={logoReverse} alt="Ostrelin" className="signin-brand-logo" />
        <div className="signin-brand-copy">
          <p className="signin-kicker">团队浏览器工作台</p>
          <h2>账号各自独立，团队并肩协作</h2>
          <p>统一管理账号、成员和浏览器环境，在团队之间安全接续工作。</p>
        </div>
        <ul className="signin-features">
          <li>
            <strong>团队协作</strong>
            <span>成员权限与账号状态集中管理</span>
          </li>
        </ul>
      </aside>
      <main className="signin-main">
        <section id="signin-form" className="signin-card" ref={cardRef} tabIndex={-1} aria-labelledby={headingId}>
          <header className="signin-heading">
            <p className="signin-eyebrow">欢迎使用</p>
            <h1 id={headingId}>登录 Ostrelin</h1>
            <p className="signin-subtitle">使用你的工作邮箱继续</p>
          </header>
          <form className="signin-form" onSubmit={submit} noValidate aria-describedby={error ? errorId : undefined}>
            <label className="field">
              <span className="field-label">邮箱</span>
              <input
                className="input"
                type="email"
                name="email"
                autoComplete="username"
                placeholder="name@company.com"
                value={email}
                onChange={(event) => setEmail(event.target.value)}
                disabled={busy}
                autoFocus
              />
            </label>
            <div className="field">
              <label className="field-label" htmlFor={passwordId}>
                密码
              </label>
              <span className="password-input">
                <input
                  id={passwordId}
                  className="input"
                  type={showPassword ? "text" : "password"}
                  name="password"
                  autoComplete="current-password"
                  placeholder="至少 8 个字符"
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                  disabled={busy}
                />
                <button
                  type="button"
                  className="btn btn-ghost btn-sm password-toggle"
                  aria-pressed={showPassword}
                  onClick={() => setShowPassword((shown) => !shown)}
                >
                  {showPassword ? "隐藏密码" : "显示密码"}
                </button>
              </span>
            </div>
            {error !== null && (
              <p className="alert alert-error" role="alert" id={errorId}>
                {error}
              </p>
            )}
            <button type="submit" className="btn btn-primary signin-submit" disabled={busy || !canSignIn(email, password)}>
              {busy ? "处理中…" : "登录"}
            </button>
          </form>
        </section>
      </main>
    </div>
  );
}
