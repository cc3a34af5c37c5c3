// The account editor's state and its flows: the form, the choices it offers
// (groups, proxies), the exit-IP lookup of a new account or a changed
// connection, what the summary shows, and saving.
import { useMemo, useState } from 'react';

import type { Account } from '../../api/records/accountRecord';
import { flattenGroups, useGroupTree } from '../../groups';
import { useProxiesQuery } from '../../proxies';
import type { SelectOption } from '../../ui/Select';
import { useNavigation, usePageState } from '../../workspace/workspaceContext';
import { useCreateAccount, useUpdateAccount } from '../accountQueries';
import { HEALTH_LABELS, proxyAddress } from '../networkBinding';
import { canSave, editorStateOf, NEW_ACCOUNT, policyEditable, type EditorState } from './editorForm';
import { creationBody, newFingerprintConfig, updateBody } from './requestBodies';
import { useEditorExitIp } from './useEditorExitIp';
import { errorMessage } from '../../foundation/errorMessage';

const IDEOGRAPHIC_SPACE = '\u3000';

export function useAccountEditor(account: Account | null) {
  const navigation = useNavigation();
  const pageState = usePageState();
  const creating = account === null;
  const initialGroup = pageState.selectedGroup && pageState.selectedGroup !== 'ungrouped' ? pageState.selectedGroup : '';
  const [state, setState] = useState<EditorState>(() => (account ? editorStateOf(account) : { ...NEW_ACCOUNT, groupId: initialGroup }));
  const [editorId] = useState(() => crypto.randomUUID());
  const [error, setError] = useState<string | null>(null);
  const tree = useGroupTree();
  const proxies = useProxiesQuery();
  const create = useCreateAccount();
  const update = useUpdateAccount();
  const saving = create.isPending || update.isPending;
  const chosenProxy = proxies.proxies?.find((proxy) => proxy.id === state.networkProfileId) ?? null;
  const lookup = useEditorExitIp(editorId, creating, state.connectionMode, state.connectionMode === 'proxy' ? chosenProxy : null);
  const editablePolicy = policyEditable(account);
  const config = account ? account.fingerprintConfig : newFingerprintConfig(lookup.result);
  const set = (fields: Partial<EditorState>) => setState((current) => ({ ...current, ...fields }));

  const groupOptions = useMemo<SelectOption[]>(
    () => [
      { value: '', label: '未分组' },
      ...flattenGroups(tree.data ?? []).map(({ group, depth }) => ({
        value: group.id,
        label: `${IDEOGRAPHIC_SPACE.repeat(depth)}${group.name}`,
      })),
    ],
    [tree.data],
  );
  const proxyOptions = useMemo<SelectOption[]>(
    () =>
      (proxies.proxies ?? []).map((proxy) => ({
        value: proxy.id,
        label: proxyAddress(proxy),
        description: `${proxy.type.toUpperCase()} · ${HEALTH_LABELS[proxy.healthStatus]}`,
        disabled: proxy.healthStatus === 'unhealthy',
      })),
    [proxies.proxies],
  );

  const savable = canSave({ state, creating, lookup: lookup.status }) && !saving;
  const save = async () => {
    if (!savable) return;
    setError(null);
    try {
      if (account) await update.mutateAsync({ id: account.id, fields: updateBody(state, account) });
      else if (lookup.result) await create.mutateAsync(creationBody(state, lookup.result));
      navigation.returnToAccounts();
    } catch (failure) {
      setError(errorMessage(failure));
    }
  };

  const pending = creating && !lookup.result;
  const locale = pending ? '待检测' : (config.locale?.primary ?? '');
  const timezone = pending ? '待检测' : (config.timezone?.id ?? '');
  const helpTexts = [
    state.userDataMode === 'persistent'
      ? '保留 Cookie、登录状态和网站本地数据，下次启动继续使用。'
      : '每次从空白环境启动，关闭后清理 Cookie、网站本地数据和缓存；下载文件保留。',
    ...(state.fingerprintMode === 'per_session'
      ? [
          '每次变化的是 Canvas、Audio 和 WebGL 等噪声指纹，OS、语言和时区沿用下方配置。',
          ...(state.userDataMode === 'persistent' ? ['保留的 Cookie 和登录状态仍可关联原有身份。'] : []),
        ]
      : []),
    ...(account?.userDataMode === 'persistent' && state.userDataMode === 'ephemeral'
      ? ['已有的持久数据会保留，但临时模式不会加载；重新开启保存后将恢复使用。']
      : []),
  ];

  return {
    navigation,
    creating,
    state,
    setState,
    error,
    proxies,
    saving,
    chosenProxy,
    lookup,
    editablePolicy,
    config,
    set,
    groupOptions,
    proxyOptions,
    savable,
    save,
    locale,
    timezone,
    helpTexts,
  };
}
