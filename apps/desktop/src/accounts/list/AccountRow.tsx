// One row of the account list: the account, its platform, system, network
// binding, state, occupant, last change, the primary action and the menu.
import { useId } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PlatformIcon, usePlatformCatalog, lookupPlatform } from '../../platforms';
import { ActionMenu, type MenuAction } from '../../ui/ActionMenu';
import {
  accountSubline,
  occupancyText,
  OS_LABELS,
  STATE_LABELS,
  type Account,
  type AccountUpdateBody,
} from '../../api/records/accountRecord';
import { boundProxy, bindingTooltip, proxyAddress, type ProxyChoices } from '../networkBinding';
import { rowAction } from '../rowAction';
import { BindingTooltip, NetworkBindingCell, useTooltipAnchor } from './NetworkBindingCell';
import { listTime } from '../../foundation/dateText';

/** The look of each state's pill; archived and unknown states stay plain. */
const STATE_TONES: Record<string, string> = {
  available: 'status-pill-success',
  in_use: 'status-pill-primary',
  recovering: 'status-pill-warning',
  proxy_error: 'status-pill-danger',
};

export interface RowCallbacks {
  openDetail(account: Account): void;
  openEdit(account: Account): void;
  openAutomation(account: Account): void;
  openRemote(account: Account): void;
  start(account: Account): void;
  stop(account: Account): void;
  askRecover(account: Account): void;
  askArchive(account: Account): void;
  restore(account: Account): void;
  updateBinding(account: Account, fields: AccountUpdateBody): void;
}

export interface AccountRowProps extends RowCallbacks {
  account: Account;
  manage: boolean;
  operate: boolean;
  pending: boolean;
  storedLease: boolean;
  updating: boolean;
  proxies: ProxyChoices;
  proxiesLoading: boolean;
  proxiesFailed: boolean;
}

function ConnectionText({ account, proxies }: { account: Account; proxies: ProxyChoices }) {
  const tooltipId = useId();
  const { anchor, handlers } = useTooltipAnchor();
  const proxy = boundProxy(account, proxies);
  const text = account.connectionMode === 'proxy' ? (proxy ? proxyAddress(proxy) : '代理不可用') : '直连';
  return (
    <span className="binding-text" tabIndex={0} aria-describedby={tooltipId} {...handlers}>
      {text}
      <BindingTooltip id={tooltipId} anchor={anchor} lines={bindingTooltip(account, proxies, false)} />
    </span>
  );
}

export function AccountRow(props: AccountRowProps) {
  const { account, manage, operate, pending, storedLease } = props;
  const desktop = isDesktop();
  const catalog = usePlatformCatalog();
  const platform = lookupPlatform(catalog.data ?? [], account.platform);
  const archived = account.state === 'archived';
  const action = rowAction(account, { desktop, operate, pending, storedLease });
  const occupancy = occupancyText(account);
  const remoteOccupied = account.state === 'in_use' && account.occupiedBy?.type === 'remote_agent';

  const menu: MenuAction[] = [{ label: '查看详情', onSelect: () => props.openDetail(account) }];
  if (desktop && operate && account.accessRole !== 'viewer' && (account.state === 'available' || remoteOccupied)) {
    menu.push({ label: remoteOccupied ? '连接云端浏览器' : '云端启动', onSelect: () => props.openRemote(account) });
  }
  if (operate) menu.push({ label: '自动化', onSelect: () => props.openAutomation(account) });
  if (manage) {
    menu.push({ label: '编辑账号', onSelect: () => props.openEdit(account) });
    if (account.state === 'recovering') menu.push({ label: '解除待恢复', onSelect: () => props.askRecover(account) });
    menu.push({
      label: '归档账号',
      danger: true,
      disabled: account.state === 'in_use' || account.state === 'recovering',
      onSelect: () => props.askArchive(account),
    });
  }

  const runPrimary = () => {
    if (action.kind === 'local-start') props.start(account);
    else if (action.kind === 'local-stop') props.stop(account);
    else if (action.kind === 'remote') props.openRemote(account);
  };

  const osLabel = OS_LABELS[account.environmentOs] ?? account.environmentOs;
  return (
    <tr>
      <td>
        <div className="account-cell">
          <span className="account-avatar" aria-hidden="true">
            {Array.from(account.displayName)[0] ?? '?'}
          </span>
          <div className="account-cell-text">
            <button type="button" className="account-name" title={account.displayName} onClick={() => props.openDetail(account)}>
              {account.displayName}
            </button>
            <span className="account-subline">
              {/* The OS column gives way in a narrow window: the OS is then told here. */}
              <span className="account-subline-os">{osLabel} · </span>
              {accountSubline(account)}
            </span>
            {/* So does the update-time column: the time is then told here. */}
            <span className="account-subline account-subline-updated">更新于 {listTime(account.updatedAt)}</span>
          </div>
        </div>
      </td>
      <td>
        <span className="account-platform">
          <PlatformIcon icon={platform?.icon} />
          {account.platform}
        </span>
      </td>
      <td className="account-cell-os">{osLabel}</td>
      <td>
        {manage && !archived ? (
          <NetworkBindingCell
            account={account}
            proxies={props.proxies}
            proxiesLoading={props.proxiesLoading}
            proxiesFailed={props.proxiesFailed}
            pending={pending}
            updating={props.updating}
            onChange={(fields) => props.updateBinding(account, fields)}
          />
        ) : (
          <ConnectionText account={account} proxies={props.proxies} />
        )}
      </td>
      <td>
        <span className={`status-pill ${STATE_TONES[account.state] ?? ''}`}>{STATE_LABELS[account.state] ?? account.state}</span>
      </td>
      <td>
        <div className="account-occupancy" title={occupancy.title}>
          {occupancy.lines.map((line, index) => (
            <span key={index} className={index === 0 ? undefined : 'account-subline'}>
              {line}
            </span>
          ))}
        </div>
      </td>
      <td className="account-cell-updated">{listTime(account.updatedAt)}</td>
      <td>
        <div className="account-actions">
          {archived ? (
            manage ? (
              <button type="button" className="btn btn-sm" onClick={() => props.restore(account)}>
                恢复
              </button>
            ) : null
          ) : (
            <>
              {operate && account.accessRole !== 'viewer' ? (
                <button
                  type="button"
                  className={action.kind === 'local-stop' ? 'btn btn-sm btn-danger' : 'btn btn-sm btn-primary'}
                  disabled={action.disabled}
                  onClick={runPrimary}
                >
                  {action.label}
                </button>
              ) : null}
              <ActionMenu label={`${account.displayName} 的更多操作`} actions={menu} />
            </>
          )}
        </div>
      </td>
    </tr>
  );
}
