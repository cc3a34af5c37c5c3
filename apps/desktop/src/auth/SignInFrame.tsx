// The two-panel frame of the sign-in page and of the invitation flow while
// signed out: the brand panel and one card.
import { useRef, type ReactNode } from 'react';

import logoReverse from '../assets/ostrelin-logo-reverse.svg';
import { LoadingInPlace } from '../ui/loadingPlace';
import { useCaretRest } from './caretRest';
import './signIn.css';

export function SignInFrame({ children, banner, footer }: { children: ReactNode; banner?: ReactNode; footer?: ReactNode }) {
  const cardRef = useRef<HTMLElement>(null);
  useCaretRest(cardRef);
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
        {banner}
        <section id="signin-form" className="signin-card" ref={cardRef} tabIndex={-1}>
          {/* The card is on the screen: what loads in it (the invitation flow) waits inside it. */}
          <LoadingInPlace>{children}</LoadingInPlace>
        </section>
        {footer}
      </main>
    </div>
  );
}
