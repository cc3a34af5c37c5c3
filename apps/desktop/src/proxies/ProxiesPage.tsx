// The settings page "代理管理": the organisation's proxies with this device's
// health; managers add, edit, test and delete them.
import { useMemo, useState, type ReactNode } from 'react';

import { usePageState, useSignedIn } from '../workspace/workspaceContext';
import { ActionMenu } from '../ui/ActionMenu';
import { DangerDialog } from '../ui/DangerDialog';
import { PlusIcon } from '../ui/icons';
import { SearchField } from '../ui/SearchField';
import { SubjectAlert } from '../ui/SubjectAlert';
import { MessageSlot } from '../ui/MessageSlot';
import { SummaryFigures } from '../ui/SummaryFigures';
import { QueryState } from '../ui/QueryState';
import { checkProxyFromDevice } from './connectivityCheck';
import { ProxyEditorDialog } from './ProxyEditorDialog';
import { filterProxies, type HealthStatus, type ProxyView } from '../api/records/proxyRecord';
import { useDeleteProxy, useProxiesQuery } from './proxyQueries';
import { listTime } from '../foundation/dateText';
import '../ui/DataTable.css';
import './proxies.css';
import { errorMessage } from '../foundation/errorMessage';

const HEALTH_LABELS: Record<HealthStatus, string> = { healthy: '可用', unhealthy: '不可用', unknown: '未检测' };
/** The table's columns; the address takes what the others leave. */
const PROXY_COLUMNS = ['address', 'type', 'auth', 'exit', 'health', 'accounts', 'updated', 'actions'] as const;
const HEALTH_TONES: Record<HealthStatus, string> = { healthy: 'status-pill-success', unhealthy: 'status-pill-danger', unknown: '' };

function address(proxy: ProxyView): string {
  return `${proxy.host}:${proxy.port}`;
}

/** The editor: closed, adding, or editing one proxy. */
type Editing = { proxy: ProxyView | null } | null;

export function ProxiesPage() {
  const { permissions } = useSignedIn();
  const { proxySearch, setProxySearch } = usePageState();
  const manager = permissions.manage;
  const query = useProxiesQuery();
  const remove = useDeleteProxy();
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<ProxyView | null>(null);
  const [testing, setTesting] = useState<ReadonlySet<string>>(new Set());
  // The last failed test or delete, with the proxy it concerns.
  const [failure, setFailure] = useState<{ proxyId: string; message: string } | null>(null);

  const all = useMemo(() => query.proxies ?? [], [query.proxies]);
  const shown = useMemo(() => filterProxies(all, proxySearch), [all, proxySearch]);
  const healthy = all.filter((proxy) => proxy.healthStatus === 'healthy').length;
  const bound = all.reduce((sum, proxy) => sum + proxy.accountCount, 0);
  // The figures are unknown until the list has been read.
  const known = query.proxies !== undefined;

  const runTest = async (proxy: ProxyView) => {
    if (testing.has(proxy.id)) return;
    setFailure(null);
    setTesting((current) => new Set(current).add(proxy.id));
    try {
      await checkProxyFromDevice(proxy);
    } catch (error) {
      setFailure({ proxyId: proxy.id, message: errorMessage(error) });
    } finally {
      setTesting((current) => {
        const next = new Set(current);
        next.delete(proxy.id);
        return next;
      });
    }
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    setFailure(null);
    try {
      await remove.mutateAsync(deleting.id);
    } catch (error) {
      setFailure({ proxyId: deleting.id, message: errorMessage(error) });
    } finally {
      setDeleting(null);
    }
  };

  // A failure is about one proxy: it goes when that proxy leaves the list or
  // the user turns to adding or editing a proxy.
  const failed = failure ? all.find((proxy) => proxy.id === failure.proxyId) : undefined;
  const edit = (proxy: ProxyView | null) => {
    setFailure(null);
    setEditing({ proxy });
  };

  const addButton = manager ? (
    <button type="button" className="btn btn-primary" onClick={() => edit(null)}>
      <PlusIcon />
      添加代理
    </button>
  ) : null;

  return (
    <section className="proxies-page" aria-labelledby="page-title">
      <header className="page-header">
        <div>
          <p className="page-eyebrow">网络配置</p>
          <h1 id="page-title">代理管理</h1>
          <p className="page-description">维护账号可绑定的网络出口，并从本机检查代理连接状态</p>
        </div>
        {addButton}
      </header>

      <SummaryFigures
        figures={[
          { label: '代理总数', count: known ? all.length : undefined },
          { label: '本机可用', count: known ? healthy : undefined },
          { label: '已绑定账号', count: known ? bound : undefined },
        ]}
      />

      <div className="page-toolbar">
        <SearchField value={proxySearch} placeholder="搜索代理地址、端口或协议" onChange={setProxySearch} />
      </div>

      <MessageSlot>{failure && failed ? <SubjectAlert subject={address(failed)} message={failure.message} /> : null}</MessageSlot>

      <QueryState
        query={query}
        className="page-empty"
        loading="正在加载代理…"
        empty={shown.length === 0 ? <EmptyProxies searching={proxySearch.trim() !== ''} manager={manager} addButton={addButton} /> : null}
      >
        <div className="data-table-wrap proxies-table-wrap">
          <table className="data-table proxies-table">
            {/* One width per column, whatever the rows hold: a mark or a button that changes moves no column. */}
            <colgroup>
              {PROXY_COLUMNS.map((column) => (
                <col key={column} className={`proxies-col-${column}`} />
              ))}
            </colgroup>
            <thead>
              <tr>
                <th scope="col">代理地址</th>
                <th scope="col">协议</th>
                <th scope="col">认证</th>
                <th scope="col">预期出口</th>
                <th scope="col">状态</th>
                <th scope="col">绑定账号</th>
                <th scope="col" className="proxies-cell-updated">
                  最近更新
                </th>
                <th scope="col">操作</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((proxy) => (
                <tr key={proxy.id}>
                  <td>
                    {/* A long host ends in "…" before its port, which stays in sight; the title holds the address whole. */}
                    <div className="proxies-address" title={address(proxy)}>
                      <span className="proxies-host">{proxy.host}</span>
                      <span className="proxies-port">:{proxy.port}</span>
                    </div>
                    <div className="proxies-subline">ID · {proxy.id.slice(-6)}</div>
                    {/* The update-time column gives way in a narrow window: the time is then told here. */}
                    <div className="proxies-subline proxies-subline-updated">更新于 {listTime(proxy.updatedAt)}</div>
                  </td>
                  <td>{proxy.type.toUpperCase()}</td>
                  <td>{proxy.authType === 'username_password' && proxy.username ? proxy.username : '无'}</td>
                  <td>{proxy.expectedExit?.country || '未设置'}</td>
                  <td>
                    <span className={`status-pill ${HEALTH_TONES[proxy.healthStatus]}`}>{HEALTH_LABELS[proxy.healthStatus]}</span>
                  </td>
                  <td>{proxy.accountCount} 个</td>
                  <td className="proxies-cell-updated">{listTime(proxy.updatedAt)}</td>
                  <td>
                    {manager ? (
                      <div className="proxies-actions">
                        <button type="button" className="btn btn-sm" disabled={testing.has(proxy.id)} onClick={() => void runTest(proxy)}>
                          {testing.has(proxy.id) ? '检测中' : '检测'}
                        </button>
                        <ActionMenu
                          label={`${address(proxy)} 的更多操作`}
                          actions={[
                            { label: '编辑代理', onSelect: () => edit(proxy) },
                            {
                              label: '删除代理',
                              danger: true,
                              disabled: proxy.accountCount > 0,
                              onSelect: () => setDeleting(proxy),
                            },
                          ]}
                        />
                      </div>
                    ) : (
                      <span className="proxies-none">—</span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </QueryState>

      {editing ? <ProxyEditorDialog proxy={editing.proxy} onClose={() => setEditing(null)} /> : null}
      <DangerDialog
        open={deleting !== null}
        title="删除代理"
        description={deleting ? `确定删除“${address(deleting)}”吗？此操作不会删除账号。` : ''}
        confirmLabel="确认删除"
        onConfirm={confirmDelete}
        onCancel={() => setDeleting(null)}
      />
    </section>
  );
}

function EmptyProxies({ searching, manager, addButton }: { searching: boolean; manager: boolean; addButton: ReactNode }) {
  if (searching) {
    return (
      <div className="page-empty proxies-empty">
        <p className="page-empty-title">没有匹配的代理</p>
        <p>尝试调整搜索地址、端口或协议。</p>
      </div>
    );
  }
  return (
    <div className="page-empty proxies-empty">
      <p className="page-empty-title">还没有代理</p>
      <p>{manager ? '添加代理后，可以在创建或编辑账号时选择它。' : '管理员添加的代理会显示在这里。'}</p>
      {addButton}
    </div>
  );
}
