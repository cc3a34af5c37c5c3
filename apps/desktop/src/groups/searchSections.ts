// The global search's sections: which results each source gives for a query,
// in the order and sizes the panel shows them.
import { flattenGroups, type Group } from './groupTree';

export interface SearchAccount {
  id: string;
  displayName: string;
  platform: string;
  groupId?: string | null;
}

export interface SearchProxy {
  id: string;
  type: string;
  host: string;
  port: number;
  accountCount: number;
}

export interface SearchMember {
  userId: string;
  displayName: string;
  email: string;
}

export type SearchResult =
  | { kind: 'account'; item: SearchAccount; archived: boolean }
  | { kind: 'group'; item: Group; path: string }
  | { kind: 'proxy'; item: SearchProxy }
  | { kind: 'member'; item: SearchMember };

export interface SearchSection {
  kind: SearchResult['kind'];
  title: string;
  results: SearchResult[];
}

/** What each source answered; undefined for a source that failed. */
export interface SearchAnswers {
  accounts?: readonly SearchAccount[];
  archivedAccounts?: readonly SearchAccount[];
  proxies?: readonly SearchProxy[];
  members?: readonly SearchMember[];
}

const SECTION_SIZE = 8;
const QUERY_LIMIT = 120;

/** The applied query: trimmed, cut to 120 characters, lower-cased. */
export function searchQuery(input: string): string {
  return input.trim().slice(0, QUERY_LIMIT).toLowerCase();
}

/** Item texts are compared lower-cased too, so "shop" finds the group "Shop". */
const holds = (text: string, query: string) => text.toLowerCase().includes(query);

export function proxyAddress(proxy: SearchProxy): string {
  return `${proxy.type}://${proxy.host}:${proxy.port}`;
}

/** The sections in panel order, each at most 8 results, empty ones left out. */
export function searchSections(query: string, groups: readonly Group[], answers: SearchAnswers): SearchSection[] {
  const accounts: SearchResult[] = [
    ...(answers.accounts ?? []).map((item) => ({ kind: 'account' as const, item, archived: false })),
    ...(answers.archivedAccounts ?? []).map((item) => ({ kind: 'account' as const, item, archived: true })),
  ];
  const groupResults: SearchResult[] = flattenGroups(groups)
    .filter(({ group, path }) => holds(`${path} ${group.id}`, query))
    .map(({ group, path }) => ({ kind: 'group', item: group, path }));
  const proxies: SearchResult[] = (answers.proxies ?? [])
    .filter((proxy) => holds(`${proxyAddress(proxy)} ${proxy.id}`, query))
    .map((item) => ({ kind: 'proxy', item }));
  const members: SearchResult[] = (answers.members ?? [])
    .filter((member) => holds(`${member.displayName} ${member.email} ${member.userId}`, query))
    .map((item) => ({ kind: 'member', item }));
  const sections: SearchSection[] = [
    { kind: 'account', title: '账号', results: accounts },
    { kind: 'group', title: '分组', results: groupResults },
    { kind: 'proxy', title: '代理', results: proxies },
    { kind: 'member', title: '成员', results: members },
  ];
  return sections
    .map((section) => ({ ...section, results: section.results.slice(0, SECTION_SIZE) }))
    .filter((section) => section.results.length > 0);
}

/** Whether every source failed. */
export function allSourcesFailed(answers: SearchAnswers): boolean {
  return !answers.accounts && !answers.archivedAccounts && !answers.proxies && !answers.members;
}

/** The two lines of a result. */
export function resultLines(result: SearchResult): [string, string] {
  switch (result.kind) {
    case 'account':
      return [result.item.displayName, `${result.item.platform}${result.archived ? ' · 已归档' : ''} · ${result.item.id}`];
    case 'group':
      return [result.item.name, result.path];
    case 'proxy':
      return [proxyAddress(result.item), `${result.item.accountCount} 个关联账号`];
    case 'member':
      return [result.item.displayName, result.item.email];
  }
}
