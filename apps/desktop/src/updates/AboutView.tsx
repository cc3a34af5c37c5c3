// "关于 Ostrelin": the installed version, the update check, the offered
// release with its actions, the automatic download switch and the release
// history. Shown on "/about" and, signed out, from the sign-in page.
import { useState } from 'react';

import appIcon from '../assets/ostrelin-app-icon.svg';
import { Dialog } from '../ui/Dialog';
import { Switch } from '../ui/Switch';
import { historyPlatform, isSupportedPlatform } from './platform';
import { ReleaseHistory } from './ReleaseHistory';
import { megabytes, progressPercent } from './sizes';
import { offeredRelease } from './updateRecords';
import { useUpdates } from './UpdateProvider';
import { minimumSystemText, notesText, phaseText } from './viewTexts';
import { detailTime } from '../foundation/dateText';
import '../ui/Card.css';
import './updates.css';
import { ErrorText } from '../ui/ErrorText';

/** The check's outcome with the time of the last check beside it, so the time stays on show once the check is over. */
function statusLine(status: string | null, lastCheckedAt: number | null): string {
  const checked = lastCheckedAt !== null ? `最近检查：${detailTime(lastCheckedAt)}` : null;
  if (status !== null && checked !== null) return `${status} · ${checked}`;
  return status ?? checked ?? '安装更新前会再次确认';
}

export function AboutView({ onBack }: { onBack?: () => void }) {
  const { state, controller } = useUpdates();
  const [confirming, setConfirming] = useState(false);
  const { info, result, phase, error, progress } = state;
  const working = phase === 'checking' || phase === 'downloading' || phase === 'installing';
  const checkUnavailable = !state.desktop || (info !== null && !isSupportedPlatform(info.platform));
  const status = phaseText(phase, error, result);
  const release = result?.release ?? null;
  const offered = offeredRelease(result);
  const important = result?.reminderLevel === 'important';
  const installable = phase === 'ready' || phase === 'installing';
  const selfUpdate = result?.status === 'available' && info?.autoUpdateSupported === true;
  const percent = progressPercent(progress);

  return (
    <section className="about-page" aria-labelledby="about-title">
      <header className="page-header">
        <div>
          <h1 id="about-title">关于 Ostrelin</h1>
          <p className="page-description">应用信息、更新与版本历史</p>
        </div>
        {onBack ? (
          <button type="button" className="btn" onClick={onBack}>
            返回登录
          </button>
        ) : null}
      </header>

      <section className="card" aria-label="应用信息">
        <div className="about-app">
          <img src={appIcon} alt="" className="about-app-icon" />
          <div className="about-app-name">
            <strong>Ostrelin</strong>
            <span>版本 {info?.version ?? '…'}</span>
          </div>
          <button
            type="button"
            className="btn"
            disabled={working || info === null || checkUnavailable}
            title={checkUnavailable ? '请在桌面客户端中检查更新' : undefined}
            onClick={() => void controller.check(true)}
          >
            {phase === 'checking' ? '正在检查…' : '检查更新'}
          </button>
        </div>

        {status !== null || state.lastCheckedAt !== null || info?.autoUpdateSupported ? (
          <div className="about-status">
            <span role="status">{statusLine(status, state.lastCheckedAt)}</span>
            {info?.autoUpdateSupported ? (
              <Switch label="自动下载更新" checked={state.autoDownload} onChange={(on) => controller.setAutoDownload(on)}>
                自动下载更新
              </Switch>
            ) : null}
          </div>
        ) : null}

        {error ? <ErrorText className="about-error">{error}</ErrorText> : null}

        {release ? (
          <div className="about-release">
            <p className="about-release-title">
              <strong>{`v${release.version} · ${release.title}`}</strong>
              {important ? <span className="update-badge">重要更新</span> : null}
            </p>
            <p className="release-notes">{notesText(release.releaseNotes)}</p>
            {release.minOsVersion ? (
              <p className="about-release-meta">{minimumSystemText(info?.platform ?? '', release.minOsVersion)}</p>
            ) : null}
            {(release.updaterSize ?? 0) > 0 ? <p className="about-release-meta">下载大小 {megabytes(release.updaterSize ?? 0)}</p> : null}
            {phase === 'downloading' ? (
              <div className="about-progress">
                <p className="about-release-meta">
                  {megabytes(progress.downloaded)}
                  {progress.total > 0 ? ` / ${megabytes(progress.total)}` : ''}
                  {' · '}
                  {percent === null ? '下载中' : `${percent}%`}
                </p>
                <progress aria-label="更新下载进度" max={100} value={percent ?? undefined} />
              </div>
            ) : null}
          </div>
        ) : null}

        {offered ? (
          <div className="about-actions">
            {installable ? (
              <button type="button" className="btn btn-primary" disabled={working} onClick={() => setConfirming(true)}>
                {phase === 'installing' ? '正在安装…' : '安装并重启'}
              </button>
            ) : (
              <button type="button" className="btn btn-primary" disabled={working} onClick={() => void controller.download()}>
                {phase === 'downloading' ? '正在下载…' : selfUpdate ? '下载更新' : '下载安装包'}
              </button>
            )}
            <button type="button" className="btn" disabled={working} onClick={() => controller.dismiss(false)}>
              稍后提醒
            </button>
            {result?.reminderLevel !== 'important' ? (
              <button type="button" className="btn btn-ghost" disabled={working} onClick={() => controller.dismiss(true)}>
                跳过此版本
              </button>
            ) : null}
          </div>
        ) : null}
      </section>

      {info ? <ReleaseHistory platform={historyPlatform(info)} installedVersion={info.version} /> : null}

      <Dialog
        open={confirming}
        title="安装更新并重启"
        description="请先保存编辑，完成本机任务，并在账号列表停止浏览器、同步数据。安装后 Ostrelin 将重新启动。"
        onClose={() => setConfirming(false)}
        actions={
          <>
            <button type="button" className="btn" onClick={() => setConfirming(false)} data-autofocus>
              取消
            </button>
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => {
                setConfirming(false);
                void controller.install();
              }}
            >
              安装并重启
            </button>
          </>
        }
      />
    </section>
  );
}
