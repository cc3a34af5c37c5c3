// The settings page "平台列表": the organisation's shared platforms; members
// who operate add and edit them.
import { useState } from 'react';

import { useSignedIn } from '../workspace/workspaceContext';
import { PlusIcon } from '../ui/icons';
import { READ_FAILED, RetryAlert } from '../ui/QueryState';
import { failureText } from '../foundation/failureText';
import { isWebAddress, type Platform } from '../api/records/platformCatalog';
import { usePlatformCatalog } from './catalogQueries';
import { PlatformDialog } from './PlatformDialog';
import { PlatformIcon } from './PlatformIcon';
import './platforms.css';

type Editing = { platform: Platform | null } | null;

/** A start address: a link opened in a new window when it is http(s), plain text otherwise. */
export function PlatformAddress({ url }: { url: string }) {
  if (!url) return null;
  if (!isWebAddress(url)) return <span className="platform-url">{url}</span>;
  return (
    <a className="platform-url" href={url} target="_blank" rel="noopener noreferrer">
      {url}
    </a>
  );
}

export function PlatformCatalogPage() {
  const { permissions } = useSignedIn();
  const catalog = usePlatformCatalog();
  const [editing, setEditing] = useState<Editing>(null);
  const [saved, setSaved] = useState<string | null>(null);

  return (
    <section className="platform-page" aria-labelledby="page-title">
      <header className="page-header">
        <div>
          <p className="page-eyebrow">设置</p>
          <h1 id="page-title">平台列表</h1>
          <p className="page-description">统一管理浏览器账号与自动化脚本使用的平台，当前团队共享。</p>
        </div>
        {permissions.operate ? (
          <button type="button" className="btn btn-primary" onClick={() => setEditing({ platform: null })}>
            <PlusIcon />
            添加平台
          </button>
        ) : null}
      </header>
      {saved ? (
        <p className="alert platform-saved" role="status">
          已保存平台“{saved}”
        </p>
      ) : null}
      <div className="platform-card">
        <h2>可选平台</h2>
        <p className="page-description">名称必填，图标和网址可选。推荐平台仅供参考，可按需添加。</p>
        {catalog.isPending ? (
          <p role="status">正在读取平台列表…</p>
        ) : catalog.isError ? (
          <RetryAlert className="platform-failure" text={failureText(catalog.error, READ_FAILED)} onRetry={() => void catalog.refetch()} />
        ) : (
          <ul className="platform-list">
            {catalog.data.map((platform) => (
              <li key={platform.name} className="platform-entry">
                <PlatformIcon icon={platform.icon} size={28} />
                <div className="platform-entry-text">
                  <span className="platform-name">{platform.name}</span>
                  <PlatformAddress url={platform.url} />
                </div>
                <span className={platform.recommended ? 'platform-tag platform-tag-recommended' : 'platform-tag'}>
                  {platform.recommended ? '推荐' : '团队平台'}
                </span>
                {permissions.operate ? (
                  <button
                    type="button"
                    className="btn btn-sm btn-ghost"
                    aria-label={`编辑 ${platform.name}`}
                    onClick={() => setEditing({ platform })}
                  >
                    编辑
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        )}
      </div>
      {editing ? (
        <PlatformDialog
          platform={editing.platform}
          onClose={() => setEditing(null)}
          onSaved={(name) => {
            setEditing(null);
            setSaved(name);
          }}
        />
      ) : null}
    </section>
  );
}
