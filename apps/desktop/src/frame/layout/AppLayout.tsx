// The frame around every signed-in page: skip link, top bar, side navigation,
// status bar and the main area.
import { useRef, type ReactNode } from 'react';
import { useLocation } from 'react-router';

import { InvitationBanner, InvitationDialog } from '../../invitations';
import { UpdateBanner } from '../../updates';
import { useNavigation, usePageState } from '../../workspace/workspaceContext';
import { SideNav } from './SideNav';
import { TopBar } from './TopBar';
import './layout.css';

export function AppLayout({ children }: { children: ReactNode }) {
  const { automationStatus } = usePageState();
  const { navigateTo, openPausedAutomation } = useNavigation();
  const mainRef = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  return (
    <div className="app-frame">
      <a
        className="skip-link"
        href="#main-content"
        onClick={(event) => {
          event.preventDefault();
          mainRef.current?.focus();
          mainRef.current?.scrollIntoView();
        }}
      >
        跳到主要内容
      </a>
      <TopBar />
      <div className="app-body">
        <SideNav />
        <main id="main-content" className={pathname === '/remote' ? 'app-main app-main-workbench' : 'app-main'} ref={mainRef} tabIndex={-1}>
          <InvitationBanner />
          <UpdateBanner onOpen={() => navigateTo('about')} />
          {automationStatus ? (
            <div className="status-bar" role="status">
              <span>{automationStatus.message}</span>
              {automationStatus.pausedRunId ? (
                <button type="button" className="btn btn-sm" onClick={openPausedAutomation}>
                  查看并继续
                </button>
              ) : null}
            </div>
          ) : null}
          {children}
        </main>
      </div>
      <InvitationDialog />
    </div>
  );
}
