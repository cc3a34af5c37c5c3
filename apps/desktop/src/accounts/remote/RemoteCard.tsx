// One picture on the stage: the account, its state, the live picture or what
// stands in for it, and the controls of its session.
import { ActionMenu, type MenuAction } from '../../ui/ActionMenu';
import { useNow } from '../../ui/useNow';
import type { Account } from '../../api/records/accountRecord';
import type { EntryView } from './entryView';
import { RemoteFrame } from './RemoteFrame';
import { runningTime } from './runningTime';

export interface CardActions {
  start(): void;
  cancel(): void;
  stop(): void;
  take(): void;
  hide(): void;
  reload(): void;
  single(): void;
  backToFocus(): void;
  control(on: boolean): void;
}

export interface RemoteCardProps {
  account: Account;
  view: EntryView;
  single: boolean;
  primary: boolean;
  controlled: boolean;
  reloads: number;
  actions: CardActions;
}

/** The running time: the one part of the workbench that changes every second, drawn alone. */
function RunningTime({ createdAt }: { createdAt: string | undefined }) {
  const now = useNow(1_000);
  return (
    <span className="remote-card-time" title="本次运行时长">
      {runningTime(createdAt, now)}
    </span>
  );
}

function Placeholder({ view, actions }: Pick<RemoteCardProps, 'view' | 'actions'>) {
  const text =
    view.ended && view.label === '已保存' ? '会话已结束，数据已保存' : view.running && view.controlledHere ? '正在连接画面' : view.label;
  return (
    <div className="remote-card-placeholder">
      <p className="remote-card-placeholder-text">{text}</p>
      {view.error ? (
        <p className="remote-card-error" role="alert">
          {view.error}
        </p>
      ) : null}
      {view.waiting ? (
        <button type="button" className="btn btn-sm" disabled={view.busy} onClick={actions.cancel}>
          取消等待
        </button>
      ) : view.elsewhere ? (
        <>
          <p className="remote-card-elsewhere">正在其他设备上操作</p>
          <button type="button" className="btn btn-sm btn-primary" disabled={view.busy} onClick={actions.take}>
            在此设备接管
          </button>
        </>
      ) : view.live ? null : (
        <button type="button" className="btn btn-sm btn-primary" disabled={!view.startEnabled} onClick={actions.start}>
          {view.ended ? '重新启动' : '云端启动'}
        </button>
      )}
    </div>
  );
}

export function RemoteCard({ account, view, single, primary, controlled, reloads, actions }: RemoteCardProps) {
  const name = account.displayName;
  const menu: MenuAction[] = [];
  if (view.waiting) menu.push({ label: '取消等待', onSelect: actions.cancel, disabled: view.busy });
  if (view.mediaUrl) menu.push({ label: '重连画面', onSelect: actions.reload });
  menu.push({ label: '隐藏画面，保持运行', onSelect: actions.hide });
  if (view.controlledHere) menu.push({ label: '停止并保存', onSelect: actions.stop, danger: true, disabled: view.busy });
  const footer = controlled ? '正在控制' : view.mediaUrl ? '仅观看' : '未连接画面';

  return (
    <article className={primary ? 'remote-card is-primary' : 'remote-card'} aria-label={name}>
      <header className="remote-card-header">
        <div className="remote-card-title">
          <span className={`remote-dot remote-dot-${view.tone}`} aria-hidden="true" />
          <strong>{name}</strong>
          <span className="remote-card-sub">
            {account.platform} / {view.label}
          </span>
        </div>
        <div className="remote-card-tools">
          <button type="button" className="btn btn-sm btn-ghost" onClick={single ? actions.backToFocus : actions.single}>
            {single ? '返回主次视图' : '单画面查看'}
          </button>
          <ActionMenu label={`${name} 的画面操作`} actions={menu} />
        </div>
      </header>
      <div className="remote-card-body">
        {view.mediaUrl ? (
          <RemoteFrame name={name} mediaUrl={view.mediaUrl} controlled={controlled} reloads={reloads} />
        ) : (
          <Placeholder view={view} actions={actions} />
        )}
      </div>
      <footer className="remote-card-footer">
        <span className={controlled ? 'remote-card-state is-controlled' : 'remote-card-state'}>{footer}</span>
        <RunningTime createdAt={view.createdAt} />
        <button
          type="button"
          className={controlled ? 'btn btn-sm' : 'btn btn-sm btn-primary'}
          disabled={!view.mediaUrl}
          onClick={() => actions.control(!controlled)}
        >
          {controlled ? '退出控制' : '进入控制'}
        </button>
      </footer>
    </article>
  );
}
