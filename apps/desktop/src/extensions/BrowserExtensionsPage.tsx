// The settings page "浏览器插件": the organisation's shared browser extensions;
// managers upload, switch and delete them.
import { useRef, useState, type ChangeEvent } from 'react';

import { failureText } from '../foundation/failureText';
import { useSignedIn } from '../workspace/workspaceContext';
import { DangerDialog } from '../ui/DangerDialog';
import { PlusIcon } from '../ui/icons';
import { Switch } from '../ui/Switch';
import { QueryState } from '../ui/QueryState';
import type { ExtensionRecord } from '../api/records/extensionRecord';
import { useDeleteExtension, useExtensionsQuery, useSwitchExtension, useUploadExtension } from './extensionQueries';
import { PACKAGE_ACCEPT, packageRefusal, packageSizeText } from './packageRules';
import '../ui/Card.css';
import './extensions.css';

const UPLOAD_FAILED = '上传插件失败，请稍后重试';
const SWITCH_FAILED = '修改插件状态失败，请稍后重试';
const DELETE_FAILED = '删除插件失败，请稍后重试';

/** The outcome of the last action: a success text or an error. */
type Outcome = { kind: 'success' | 'error'; text: string } | null;

export function BrowserExtensionsPage() {
  const { principal, permissions } = useSignedIn();
  const manager = permissions.manage;
  const organizationId = principal.organization.id;
  const query = useExtensionsQuery(organizationId);
  const upload = useUploadExtension(organizationId);
  const switchExtension = useSwitchExtension(organizationId);
  const remove = useDeleteExtension(organizationId);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [switching, setSwitching] = useState<ReadonlySet<string>>(new Set());
  const [deleting, setDeleting] = useState<ExtensionRecord | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset so that choosing the same file again is a change too.
    event.target.value = '';
    if (!file) return;
    setOutcome(null);
    const refusal = packageRefusal(file);
    if (refusal) {
      setOutcome({ kind: 'error', text: refusal });
      return;
    }
    try {
      const stored = await upload.mutateAsync(file);
      setOutcome({ kind: 'success', text: `已上传「${stored.name}」${stored.version}，下次启动浏览器时生效` });
    } catch (error) {
      setOutcome({ kind: 'error', text: failureText(error, UPLOAD_FAILED) });
    }
  };

  const toggle = async (record: ExtensionRecord) => {
    if (switching.has(record.id)) return;
    setOutcome(null);
    setSwitching((current) => new Set(current).add(record.id));
    try {
      await switchExtension.mutateAsync({ id: record.id, enabled: !record.enabled });
    } catch (error) {
      setOutcome({ kind: 'error', text: failureText(error, SWITCH_FAILED) });
    } finally {
      setSwitching((current) => {
        const next = new Set(current);
        next.delete(record.id);
        return next;
      });
    }
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    setOutcome(null);
    try {
      await remove.mutateAsync(deleting.id);
    } catch (error) {
      setOutcome({ kind: 'error', text: failureText(error, DELETE_FAILED) });
    } finally {
      setDeleting(null);
    }
  };

  const items = query.data?.items ?? [];

  return (
    <section className="extensions-page" aria-labelledby="page-title">
      <header className="page-header">
        <div>
          <p className="page-eyebrow">设置</p>
          <h1 id="page-title">浏览器插件</h1>
          <p className="page-description">团队共享的 Chrome 插件，所有账号启动浏览器时自动加载已启用的插件。</p>
          {outcome ? (
            <p
              className={`alert ${outcome.kind === 'error' ? 'alert-error' : 'extensions-success'} extensions-outcome`}
              role={outcome.kind === 'error' ? 'alert' : 'status'}
            >
              {outcome.text}
            </p>
          ) : null}
        </div>
        {manager ? (
          <>
            <button type="button" className="btn btn-primary" disabled={upload.isPending} onClick={() => fileInput.current?.click()}>
              <PlusIcon />
              {upload.isPending ? '正在上传…' : '上传插件'}
            </button>
            <input
              ref={fileInput}
              type="file"
              accept={PACKAGE_ACCEPT}
              className="visually-hidden"
              tabIndex={-1}
              aria-hidden="true"
              data-testid="extension-file"
              onChange={(event) => void choose(event)}
            />
          </>
        ) : null}
      </header>

      <section className="card" aria-labelledby="extensions-list-title">
        <header className="card-header">
          <h2 id="extensions-list-title">插件列表</h2>
          <p>
            支持 .zip 和 .crx，根目录需包含 manifest.json，大小不超过 64 MB。上传同一插件的新版本会替换旧版本。修改在下次启动浏览器时生效。
          </p>
        </header>
        <QueryState
          query={query}
          className="card-state"
          loading="正在读取插件列表…"
          failure="读取插件列表失败"
          empty={
            items.length === 0 ? (
              <div className="card-state extensions-empty">
                <p className="extensions-empty-title">还没有插件</p>
                <p>{manager ? '上传插件后，团队所有账号启动浏览器时都会加载。' : '团队管理员上传插件后，会显示在这里。'}</p>
              </div>
            ) : null
          }
        >
          <ul className="extensions-list">
            {items.map((record) => (
              <li key={record.id} className={record.enabled ? 'extensions-entry' : 'extensions-entry is-disabled'}>
                <div className="extensions-entry-text">
                  <p className="extensions-entry-name">
                    <strong>{record.name}</strong> <span className="extensions-entry-version">{record.version}</span>
                  </p>
                  {record.description ? <p className="extensions-entry-description">{record.description}</p> : null}
                  <p className="extensions-entry-meta">{`ID ${record.extensionId} · ${packageSizeText(record.sizeBytes)}`}</p>
                </div>
                {manager ? (
                  <div className="extensions-entry-actions">
                    <Switch
                      label={`启用 ${record.name}`}
                      title={record.enabled ? '已启用' : '已停用'}
                      checked={record.enabled}
                      disabled={switching.has(record.id)}
                      onChange={() => void toggle(record)}
                    />
                    <button
                      type="button"
                      className="btn btn-sm btn-ghost extensions-delete"
                      aria-label={`删除 ${record.name}`}
                      onClick={() => {
                        setOutcome(null);
                        setDeleting(record);
                      }}
                    >
                      删除
                    </button>
                  </div>
                ) : (
                  <span className="extensions-entry-state">{record.enabled ? '已启用' : '已停用'}</span>
                )}
              </li>
            ))}
          </ul>
        </QueryState>
      </section>

      <DangerDialog
        open={deleting !== null}
        title="删除插件"
        description={deleting ? `删除后，账号下次启动浏览器时不再加载「${deleting.name}」。` : ''}
        confirmLabel="删除"
        onConfirm={confirmDelete}
        onCancel={() => setDeleting(null)}
      />
    </section>
  );
}
