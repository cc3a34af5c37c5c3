// The rules of the script lists and the public script view.
import type { AutomationGraph, AutomationScript, GraphInputType } from '../../automation-engine';

export const UNIVERSAL = '通用';

/** Organisation scripts: "scope" absent or "organization". */
export function isOrganizationScript(script: Pick<AutomationScript, 'scope'>): boolean {
  return !script.scope || script.scope === 'organization';
}

export function isPublicScript(script: Pick<AutomationScript, 'scope'>): boolean {
  return script.scope === 'public';
}

const lower = (text: string | undefined | null) => (text ?? '').toLowerCase();

/** Search over name, platform, description and publisher; platform "" means every platform. */
export function scriptMatches(script: AutomationScript, search: string, platform: string): boolean {
  const wanted = search.trim().toLowerCase();
  const haystack = `${script.name} ${script.platform} ${script.description ?? ''} ${script.publisher ?? ''}`.toLowerCase();
  if (wanted && !haystack.includes(wanted)) return false;
  return !platform || lower(script.platform) === lower(platform);
}

/** The lines under a script's name in a list. */
export function scriptSubtitles(script: AutomationScript): string[] {
  if (isPublicScript(script)) {
    const by = `${script.publisher ?? ''} 提供`;
    return script.description ? [script.description, by] : [by];
  }
  return [script.sourceScriptId ? '基于公开脚本修改' : '团队自建流程'];
}

/** Only organisation scripts without a public version may be deleted. */
export function canDeleteScript(script: AutomationScript): boolean {
  return isOrganizationScript(script) && script.isPublicPublished !== true;
}

const LOCAL_ONLY_TYPES = new Set(['browser.upload', 'human.takeover']);

/** Where a script can run: upload and takeover nodes need this computer. */
export function executionPlacesText(graph: AutomationGraph | undefined): string {
  return graph?.nodes?.some((node) => LOCAL_ONLY_TYPES.has(node.type)) ? '当前电脑' : '当前电脑或云端';
}

const INPUT_TYPE_TEXTS: Record<GraphInputType, string> = {
  string: '文本',
  number: '数字',
  boolean: '是 / 否',
  asset: '素材文件',
};

export function inputTypeText(type: string): string {
  return Object.hasOwn(INPUT_TYPE_TEXTS, type) ? INPUT_TYPE_TEXTS[type as GraphInputType] : type;
}

export interface OperableAccount {
  id: string;
  displayName: string;
  platform: string;
  state: string;
  accessRole?: string;
}

/** Accounts a script may be used on: not archived, not view-only, of its platform (any for "通用"). */
export function accountsForScript<T extends OperableAccount>(accounts: readonly T[], platform: string): T[] {
  return accounts.filter(
    (account) =>
      account.state !== 'archived' &&
      account.accessRole !== 'viewer' &&
      (platform === UNIVERSAL || lower(account.platform) === lower(platform)),
  );
}
