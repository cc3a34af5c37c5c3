// The choices the account editor offers: the group tree as an indented list
// (with "未分组" first) and this organisation's proxies with their health.
import { useMemo } from 'react';

import { flattenGroups, useGroupTree } from '../../groups';
import { useProxiesQuery } from '../../proxies';
import type { SelectOption } from '../../ui/Select';
import { HEALTH_LABELS, proxyAddress } from '../networkBinding';

const IDEOGRAPHIC_SPACE = '\u3000';

export function useEditorChoices() {
  const tree = useGroupTree();
  const proxies = useProxiesQuery();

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

  return { proxies, groupOptions, proxyOptions };
}
