// The front end's addresses: each view's path and query, built in one place so
// pages never assemble addresses by hand.

export type ViewName =
  | 'accounts'
  | 'create'
  | 'accountDetail'
  | 'accountAutomation'
  | 'edit'
  | 'media'
  | 'contents'
  | 'platforms'
  | 'remote'
  | 'proxies'
  | 'members'
  | 'audit'
  | 'automation'
  | 'integrations'
  | 'about'
  | 'platform-catalog'
  | 'browser-extensions';

export interface ViewParams {
  accountId?: string;
  /** A group id or "ungrouped"; kept on the five account views. */
  groupId?: string;
  contentId?: string;
  editing?: boolean;
  /** Automation sections. */
  section?: 'recordings' | 'publications' | 'scripts';
  recordingId?: string;
  scriptId?: string;
}

export const MISSING_ACCOUNT_ID = '账号页面缺少账号 ID';

const ACCOUNT_VIEWS: ReadonlySet<ViewName> = new Set(['accounts', 'create', 'accountDetail', 'accountAutomation', 'edit']);

const segment = (id: string) => encodeURIComponent(id);

function accountPath(view: ViewName, accountId: string | undefined): string {
  if (view === 'accounts') return '/accounts';
  if (view === 'create') return '/accounts/new';
  if (!accountId) throw new Error(MISSING_ACCOUNT_ID);
  return view === 'edit' ? `/accounts/${segment(accountId)}/edit` : `/accounts/${segment(accountId)}`;
}

function contentsPath({ contentId, editing }: ViewParams): string {
  if (!contentId) return '/contents';
  const base = `/contents/${segment(contentId)}`;
  return editing && contentId !== 'new' ? `${base}/edit` : base;
}

function automationPath({ section, recordingId, scriptId }: ViewParams): string {
  if (scriptId) return `/automation/scripts/${segment(scriptId)}`;
  if (section === 'recordings') return recordingId ? `/automation/recordings/${segment(recordingId)}` : '/automation/recordings';
  if (section === 'publications') return '/automation/publications';
  if (section === 'scripts') return '/automation/scripts';
  return '/automation';
}

function viewPath(view: ViewName, params: ViewParams): string {
  if (ACCOUNT_VIEWS.has(view)) return accountPath(view, params.accountId);
  if (view === 'contents') return contentsPath(params);
  if (view === 'automation') return automationPath(params);
  return `/${view}`;
}

/** The address of a view: its path, then "group" (account views) and "tab" (automation of an account). */
export function viewAddress(view: ViewName, params: ViewParams = {}): string {
  const path = viewPath(view, params);
  const query = new URLSearchParams();
  if (ACCOUNT_VIEWS.has(view) && params.groupId) query.set('group', params.groupId);
  if (view === 'accountAutomation') query.set('tab', 'automation');
  const text = query.toString();
  return text ? `${path}?${text}` : path;
}

/** The old automation address of an account: its detail with the same query plus "tab". */
export function accountAutomationRedirect(accountId: string, search: string): string {
  const query = new URLSearchParams(search);
  query.set('tab', 'automation');
  return `/accounts/${segment(accountId)}?${query.toString()}`;
}
