// The signed-in workspace: who is signed in and what they may do, the
// navigation operations every page uses, and the values the pages share
// (totals, selected group, search texts, status message), each a context of
// its own so that a page reading one is not rendered again for another.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useNavigate, useSearchParams } from 'react-router';

import { RemoteWorkbenchProvider, useLeaseKeeper } from '../../accounts';
import { useAgentGateway } from '../../agent';
import { useScheduledTaskRunner } from '../../automation-engine';
import { READ_FAILED } from '../../ui/QueryState';
import { IDENTITY_QUERY_KEY, useIdentityQuery, type Identity } from '../../workspace/identity';
import { useSessionControl } from '../../workspace/sessionControl';
import { abandonSession, signOut as serviceSignOut } from '../../auth';
import { accountsApi } from '../../api/service';
import { failureText } from '../../foundation/failureText';
import { PAGE_EVENTS, raisePageEvent, storageScope, type AutomationStatusDetail } from '../../foundation/storage';
import { LoadingScreen } from '../../ui/LoadingScreen';
import { useIdentityChangeRunner } from '../../workspace/identityChange';
import { viewAddress, type ViewName, type ViewParams } from '../../workspace/addresses';
import { useAccountTotals } from './accountTotals';
import { openAuditTarget } from './openAuditTarget';
import { pausedRunAccount } from './pausedAutomation';
import { permissionsOf } from '../../workspace/permissions';
import {
  NavigationContext,
  PageStateContext,
  SignedInContext,
  type AccountRef,
  type AutomationStatus,
  type Navigation,
  type PageState,
  type SignedIn,
} from '../../workspace/workspaceContext';

/** Reads the identity first: the loading screen until it is known. */
export function WorkspaceProvider({ children }: { children: ReactNode }) {
  const identity = useIdentityQuery();
  const runner = useIdentityChangeRunner();
  const session = useSessionControl();

  if (!identity.data) {
    const error = identity.error ? failureText(identity.error, READ_FAILED) : null;
    return (
      <LoadingScreen
        error={error}
        onRetry={() => void identity.refetch()}
        backLabel="返回登录"
        onBack={() => {
          void runner.run(async () => {
            await abandonSession();
            session.markSignedOut();
          });
        }}
      />
    );
  }
  return <SignedInWorkspace principal={identity.data}>{children}</SignedInWorkspace>;
}

function useAutomationStatus(): [AutomationStatus | null, () => void] {
  const [status, setStatus] = useState<AutomationStatus | null>(null);
  const clear = useCallback(() => setStatus(null), []);
  useEffect(() => {
    const heard = (event: Event) => {
      const detail = (event as CustomEvent<AutomationStatusDetail>).detail;
      if (!detail || typeof detail.message !== 'string') return;
      setStatus((previous) => ({
        message: detail.message,
        pausedRunId: detail.pausedRunId ?? previous?.pausedRunId,
      }));
    };
    window.addEventListener(PAGE_EVENTS.automationStatus, heard);
    return () => window.removeEventListener(PAGE_EVENTS.automationStatus, heard);
  }, []);
  return [status, clear];
}

function SignedInWorkspace({ principal, children }: { principal: Identity; children: ReactNode }) {
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const queryClient = useQueryClient();
  const runner = useIdentityChangeRunner();
  const session = useSessionControl();
  const totals = useAccountTotals();
  const [automationStatus, resumeAutomation] = useAutomationStatus();
  useLeaseKeeper();
  useAgentGateway(principal);
  const scheduledRunTaskId = useScheduledTaskRunner();
  const [accountSearch, setAccountSearch] = useState('');
  const [proxySearch, setProxySearch] = useState('');
  const [memberSearch, setMemberSearch] = useState('');
  const [showArchived, setShowArchived] = useState(false);
  const [accountListKey, setAccountListKey] = useState(0);
  const [profileMenuOpen, setProfileMenuOpen] = useState(false);
  const selectedGroup = searchParams.get('group');

  const restartAccountList = useCallback(() => setAccountListKey((key) => key + 1), []);
  const navigateTo = useCallback((view: ViewName, params: ViewParams = {}) => navigate(viewAddress(view, params)), [navigate]);
  const openAccountList = useCallback(
    (groupId: string | null, options?: { clearSearch?: boolean }) => {
      setShowArchived(false);
      if (options?.clearSearch) setAccountSearch('');
      restartAccountList();
      navigateTo('accounts', { groupId: groupId ?? undefined });
    },
    [restartAccountList, navigateTo],
  );
  const groupFor = useCallback(
    (account: AccountRef, ownGroup: boolean) => selectedGroup ?? (ownGroup ? (account.groupId ?? undefined) : undefined),
    [selectedGroup],
  );

  const signedIn = useMemo<SignedIn>(
    () => ({
      principal,
      permissions: permissionsOf(principal.role),
      scope: storageScope(principal.organization.id, principal.user.id),
      signOut: () => {
        void runner.run(async () => {
          await serviceSignOut();
          queryClient.removeQueries({ queryKey: IDENTITY_QUERY_KEY });
          session.markSignedOut();
        });
      },
      organizationChanged: () => window.location.reload(),
    }),
    [principal, runner, queryClient, session],
  );

  const pausedRunId = automationStatus?.pausedRunId;
  const navigation = useMemo<Navigation>(
    () => ({
      navigateTo,
      returnToAccounts: () => navigateTo('accounts', { groupId: selectedGroup ?? undefined }),
      openAccountDetail: (account) => navigateTo('accountDetail', { accountId: account.id, groupId: groupFor(account, true) }),
      openAccountEdit: (account) => navigateTo('edit', { accountId: account.id, groupId: groupFor(account, false) }),
      openAccountAutomation: (account) => navigateTo('accountAutomation', { accountId: account.id, groupId: groupFor(account, false) }),
      openAccountList,
      openAuditTarget: (target) =>
        void openAuditTarget(target, {
          readAccount: (id) => accountsApi.get(id),
          openContent: (id) => navigateTo('contents', { contentId: id }),
          openAccountDetail: (account) => navigateTo('accountDetail', { accountId: account.id, groupId: groupFor(account, true) }),
          searchAccounts: (text, archived) => {
            setAccountSearch(text);
            setShowArchived(archived);
            restartAccountList();
            navigateTo('accounts');
          },
          openGroup: (id) => openAccountList(id, { clearSearch: true }),
          searchProxies: (text) => {
            setProxySearch(text);
            navigateTo('proxies');
          },
          searchMembers: (text) => {
            setMemberSearch(text);
            navigateTo('members');
          },
        }),
      openSearchResult: (choice) => {
        if (choice.kind === 'account') {
          navigateTo('accountDetail', { accountId: choice.item.id, groupId: groupFor(choice.item, true) });
        } else if (choice.kind === 'group') {
          openAccountList(choice.item.id, { clearSearch: true });
        } else if (choice.kind === 'proxy') {
          setProxySearch(`${choice.item.host}:${choice.item.port}`);
          navigateTo('proxies');
        } else {
          setMemberSearch(choice.item.email);
          navigateTo('members');
        }
      },
      openPausedAutomation: () => {
        if (!pausedRunId) return;
        pausedRunAccount(pausedRunId).then(
          (account) => navigateTo('accountAutomation', { accountId: account.id, groupId: groupFor(account, false) }),
          (error: unknown) => raisePageEvent(PAGE_EVENTS.automationStatus, { message: failureText(error, '暂停的任务读取失败，请重试') }),
        );
      },
    }),
    [navigateTo, selectedGroup, groupFor, openAccountList, restartAccountList, pausedRunId],
  );

  const pageState = useMemo<PageState>(
    () => ({
      accountTotal: totals.all,
      ungroupedTotal: totals.ungrouped,
      selectedGroup,
      accountSearch,
      setAccountSearch,
      proxySearch,
      setProxySearch,
      memberSearch,
      setMemberSearch,
      showArchived,
      setShowArchived,
      accountListKey,
      restartAccountList,
      profileMenuOpen,
      setProfileMenuOpen,
      automationStatus,
      scheduledRunTaskId,
      resumeAutomation,
    }),
    [
      totals.all,
      totals.ungrouped,
      selectedGroup,
      accountSearch,
      proxySearch,
      memberSearch,
      showArchived,
      accountListKey,
      restartAccountList,
      profileMenuOpen,
      automationStatus,
      scheduledRunTaskId,
      resumeAutomation,
    ],
  );

  return (
    <SignedInContext.Provider value={signedIn}>
      <NavigationContext.Provider value={navigation}>
        <PageStateContext.Provider value={pageState}>
          <RemoteWorkbenchProvider>{children}</RemoteWorkbenchProvider>
        </PageStateContext.Provider>
      </NavigationContext.Provider>
    </SignedInContext.Provider>
  );
}
