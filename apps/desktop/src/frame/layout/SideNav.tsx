// The side navigation: workspace areas, the account tree's fixed entries and
// the management areas, each shown only with the permission it needs.
import { NavLink, useLocation } from 'react-router';

import { useRemote } from '../../accounts';
import { GroupTree } from '../../groups';
import { useNavigation, usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { SettingsMenu } from './SettingsMenu';

function Count({ value }: { value: number | undefined }) {
  return value === undefined ? null : <span className="nav-count">{value}</span>;
}

const WORKSPACE_AREAS: ReadonlyArray<readonly [string, string]> = [
  ['/contents', '内容管理'],
  ['/media', '素材管理'],
  ['/collected-contents', '采集内容'],
  ['/platforms', '平台连接'],
];

function navClass({ isActive }: { isActive: boolean }) {
  return isActive ? 'nav-item is-current' : 'nav-item';
}

export function SideNav() {
  const navigation = useNavigation();
  const pageState = usePageState();
  const remote = useRemote();
  const location = useLocation();
  const { permissions } = useSignedIn();
  const { selectedGroup } = pageState;
  const onAccounts = location.pathname === '/accounts';
  const allAccountsCurrent = onAccounts && selectedGroup === null;

  return (
    <aside className="sidenav">
      <nav aria-label="工作区导航" className="nav-section">
        {WORKSPACE_AREAS.map(([to, label]) => (
          <NavLink key={to} to={to} className={navClass}>
            <span className="nav-label">{label}</span>
          </NavLink>
        ))}
        <button
          type="button"
          className={allAccountsCurrent ? 'nav-item is-current' : 'nav-item'}
          aria-current={allAccountsCurrent ? 'page' : undefined}
          onClick={() => navigation.openAccountList(null, { clearSearch: true })}
        >
          <span className="nav-label">浏览器账号</span>
          <Count value={pageState.accountTotal} />
        </button>
        <GroupTree
          selection={selectedGroup}
          onSelect={(selection) => navigation.openAccountList(selection)}
          ungroupedCount={pageState.ungroupedTotal}
          manage={permissions.manage}
        />
      </nav>
      <nav aria-label="管理导航" className="nav-section nav-section-bottom">
        {permissions.operate ? (
          <NavLink to="/remote" className={navClass}>
            <span className="nav-label">云端工作台</span>
            <Count value={remote.liveCount} />
          </NavLink>
        ) : null}
        {permissions.operate ? (
          <NavLink to="/automation/scripts" className={() => navClass({ isActive: location.pathname.startsWith('/automation') })}>
            <span className="nav-label">自动化管理</span>
          </NavLink>
        ) : null}
        <NavLink to="/proxies" className={navClass}>
          <span className="nav-label">代理管理</span>
        </NavLink>
        <NavLink to="/members" className={navClass}>
          <span className="nav-label">成员管理</span>
        </NavLink>
        {permissions.audit ? (
          <NavLink to="/audit" className={navClass}>
            <span className="nav-label">操作记录</span>
          </NavLink>
        ) : null}
        <SettingsMenu />
      </nav>
    </aside>
  );
}
