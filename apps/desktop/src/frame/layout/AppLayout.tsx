// The frame around every signed-in page: skip link, top bar, side navigation,
// the main area and the automation status floating over it.
import { useRef, type ReactNode } from 'react';
import { useLocation } from 'react-router';

import { InvitationBanner, InvitationDialog } from '../../invitations';
import { UpdateBanner } from '../../updates';
import { useNavigation, usePageState } from '../../workspace/workspaceContext';
import { AutomationStatusBar } from './AutomationStatusBar';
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
          <AutomationStatusBar status={automationStatus} onOpenPaused={openPausedAutomation} />
          {children}
        </main>
      </div>
      <InvitationDialog />
    </div>
  );
}
