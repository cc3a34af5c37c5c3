// The settings page "连接 AI 工具": installs the agent gateway's connection
// into Claude Code or Codex, shows it for other clients and the HTTP API,
// revokes connections and saves the HTTP API document.
//
// The connection data of "other" and "api" holds a bearer token: it lives only
// in this page's state, appears only after a click, is dropped when the next
// action starts and when the page goes away, and is never stored or logged.
import { useCallback, useEffect, useRef, useState } from 'react';

import { agentIdentity } from '../foundation/agentIdentity';
import { errorMessage } from '../foundation/errorMessage';
import { invoke } from '../foundation/desktop';
import type { McpClient, McpStatus } from '../foundation/shellRecords';
import { pageTimers } from '../foundation/timers';
import {
  CLIENT_ROWS,
  configurationOf,
  connectedNotice,
  connectLabel,
  revokedNotice,
  rowLine,
  SHOWN_CLIENTS,
  SHOWN_TEXTS,
  type ClientRow,
} from './clientRows';
import './integrations.css';
import { ErrorText } from '../ui/ErrorText';

export const STATUS_POLL_MS = 5_000;

type Busy = McpClient | 'api-doc' | null;

interface Shown {
  client: 'other' | 'api';
  text: string;
}

/** What an action tells, shown in the row the user acted on. */
interface RowMessage {
  client: McpClient;
  tone: 'error' | 'notice';
  text: string;
}

export function IntegrationsPage() {
  const [status, setStatus] = useState<McpStatus | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  // A failed status read belongs to the whole page; an action's outcome to its row.
  const [statusError, setStatusError] = useState<string | null>(null);
  const [message, setMessage] = useState<RowMessage | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const mounted = useRef(true);

  const refresh = useCallback(async (reportFailure = true) => {
    try {
      // Whether a stored connection is this user's is the gateway's answer for
      // the identity it last heard: the current one, once it has heard it.
      await agentIdentity.heard();
      const next = await invoke('mcp_status');
      if (mounted.current) {
        setStatus(next);
        setStatusError(null);
      }
    } catch (failure) {
      if (reportFailure && mounted.current) setStatusError(errorMessage(failure));
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const handle = pageTimers.setInterval(() => void refresh(), STATUS_POLL_MS);
    return () => {
      mounted.current = false;
      pageTimers.clearInterval(handle);
    };
  }, [refresh]);

  /** Runs one action: nothing else meanwhile, and the last one's texts and data gone. */
  const action = async (name: Exclude<Busy, null>, client: McpClient, work: () => Promise<void>) => {
    if (busy !== null) return;
    setBusy(name);
    setMessage(null);
    setShown(null);
    try {
      await work();
    } catch (failure) {
      if (mounted.current) setMessage({ client, tone: 'error', text: errorMessage(failure) });
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const connect = (row: ClientRow) =>
    action(row.client, row.client, async () => {
      const result = await invoke('mcp_connect', { client: row.client });
      if (!mounted.current) return;
      if (SHOWN_CLIENTS.has(row.client)) {
        setShown({ client: row.client as Shown['client'], text: JSON.stringify(result, null, 2) });
      } else {
        setMessage({ client: row.client, tone: 'notice', text: connectedNotice(row) });
      }
      await refresh();
    });

  const revoke = (row: ClientRow) =>
    action(row.client, row.client, async () => {
      try {
        await invoke('mcp_revoke', { client: row.client });
        await refresh();
        if (mounted.current) setMessage({ client: row.client, tone: 'notice', text: revokedNotice(row.client) });
      } finally {
        await refresh(false);
      }
    });

  const downloadDocument = () =>
    action('api-doc', 'api', async () => {
      const name = await invoke('mcp_download_http_api_doc');
      if (name !== null && mounted.current) setMessage({ client: 'api', tone: 'notice', text: `已下载 HTTP API 文档：${name}` });
    });

  const ready = status?.ready === true;

  return (
    <section className="integrations-page" aria-labelledby="page-title">
      <header className="page-header">
        <div>
          <p className="page-eyebrow">设置 / AI 工具与 API</p>
          <h1 id="page-title">连接 AI 工具与 API</h1>
          <p className="page-description">让 AI 按你的指令管理内容、查找和操作账号。沿用当前团队权限，无需逐个授权。</p>
        </div>
      </header>

      <p className="integrations-notice">
        使用时保持 Ostrelin 运行并登录。退出登录后暂停访问；切换用户或团队后需重新连接。账号启动、停止和数据同步由 Ostrelin 自动处理。
      </p>
      {status !== null && !status.ready ? (
        <p className="alert integrations-not-ready">当前登录状态不可操作账号，请确认已登录且具有账号操作权限。</p>
      ) : null}
      {statusError !== null ? <ErrorText className="integrations-status-error">{statusError}</ErrorText> : null}

      <ul className="list-box integrations-list" aria-label="AI 工具">
        {CLIENT_ROWS.map((row) => {
          const configuration = configurationOf(status, row.client);
          const lineId = `integration-${row.client}-line`;
          return (
            <li key={row.client} className="integrations-row" aria-labelledby={`integration-${row.client}`}>
              <div className="integrations-row-main">
                <div className="integrations-row-text">
                  <h2 id={`integration-${row.client}`}>{row.name}</h2>
                  <p id={lineId} className={configuration === 'mismatch' ? 'integrations-mismatch' : undefined}>
                    {rowLine(row, configuration)}
                  </p>
                </div>
                <div className="integrations-row-actions">
                  {row.client === 'api' ? (
                    <button type="button" className="btn" disabled={busy !== null} onClick={() => void downloadDocument()}>
                      {busy === 'api-doc' ? '下载中…' : '下载 API 文档'}
                    </button>
                  ) : null}
                  {configuration !== 'none' ? (
                    <button type="button" className="btn" disabled={busy !== null} onClick={() => void revoke(row)}>
                      撤销连接
                    </button>
                  ) : null}
                  <button
                    type="button"
                    className="btn btn-primary"
                    aria-describedby={lineId}
                    disabled={busy !== null || !ready}
                    onClick={() => void connect(row)}
                  >
                    {connectLabel(row, configuration, busy === row.client)}
                  </button>
                </div>
              </div>
              {message?.client === row.client ? (
                message.tone === 'error' ? (
                  <ErrorText className="integrations-row-message">{message.text}</ErrorText>
                ) : (
                  <p className="integrations-success integrations-row-message" role="status">
                    {message.text}
                  </p>
                )
              ) : null}
              {shown?.client === row.client ? (
                <div className="integrations-shown">
                  <p>
                    {SHOWN_TEXTS[shown.client].before}
                    <strong>此配置包含访问凭据，请勿公开分享。</strong>
                  </p>
                  <pre aria-label={`${row.name} 连接配置`}>{shown.text}</pre>
                  <p>{SHOWN_TEXTS[shown.client].after}</p>
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
