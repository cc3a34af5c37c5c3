// The account detail's overview: its facts and its configured automations.
import { useQuery } from '@tanstack/react-query';

import { accountTasksApi } from '../../api/service';
import { findGroup, useGroupTree } from '../../groups';
import { useProxiesQuery } from '../../proxies';
import { OS_LABELS, STATE_LABELS, type Account } from '../../api/records/accountRecord';
import { proxyAddress } from '../networkBinding';
import { detailTime } from '../../foundation/dateText';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';

const TASK_STATES: Record<string, string> = { enabled: '已启用', paused: '已暂停', archived: '已归档' };

function useNetworkText(account: Account): string {
  const proxies = useProxiesQuery();
  if (account.connectionMode !== 'proxy') return '直连';
  const proxy = proxies.proxies?.find((each) => each.id === account.networkProfileId);
  return proxy ? `${proxy.type.toUpperCase()} · ${proxyAddress(proxy)}` : '代理配置不可用';
}

export function AccountOverview({ account }: { account: Account }) {
  const tree = useGroupTree();
  const network = useNetworkText(account);
  const tasks = useQuery({
    queryKey: ['automation-tasks', 'account', account.id],
    queryFn: () => accountTasksApi.list(account.id),
  });
  const group = account.groupId ? findGroup(tree.data ?? [], account.groupId) : null;
  const facts: [string, string][] = [
    ['账号状态', STATE_LABELS[account.state] ?? account.state],
    ['环境系统', OS_LABELS[account.environmentOs] ?? account.environmentOs],
    ['网络连接', network],
    ['所属分组', group?.name ?? '未分组'],
    ['指纹模式', account.fingerprintMode === 'per_session' ? '每次启动变化' : '固定指纹'],
    ['浏览器数据', account.userDataMode === 'ephemeral' ? '不保留 · 临时会话' : `保留 · v${account.currentUserDataRevision}`],
    ['最近更新', detailTime(account.updatedAt)],
  ];
  const items = tasks.data?.items ?? [];
  const enabled = items.filter((task) => task.state === 'enabled').length;

  return (
    <>
      <dl className="detail-facts">
        {facts.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <section className="detail-card" aria-labelledby="account-tasks-title">
        <div className="detail-card-head">
          <div>
            <h2 id="account-tasks-title">已配置自动化</h2>
            {tasks.data ? (
              <p className="page-description">
                {items.length} 项配置 · {enabled} 项启用
              </p>
            ) : null}
          </div>
          <button type="button" className="btn btn-sm" disabled={tasks.isFetching} onClick={() => void tasks.refetch()}>
            刷新
          </button>
        </div>
        {tasks.isPending ? (
          <p role="status">正在读取自动化配置…</p>
        ) : tasks.isError ? (
          <ErrorText>{errorMessage(tasks.error)}</ErrorText>
        ) : items.length === 0 ? (
          <p className="detail-empty">尚未配置自动化</p>
        ) : (
          <ul className="detail-tasks">
            {items.map((task) => (
              <li key={task.id}>
                <span className="detail-task-name">{task.scriptName}</span>
                <span className="status-pill">{TASK_STATES[task.state] ?? task.state}</span>
                <span className="account-subline">
                  v{task.scriptVersion} · {task.scheduledAt ? `计划 ${detailTime(task.scheduledAt)}` : '手动执行'}
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
    </>
  );
}
