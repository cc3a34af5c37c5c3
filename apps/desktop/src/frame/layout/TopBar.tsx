import logo from '../../assets/ostrelin-logo.svg';
import { GlobalSearch, useGroupTree, type Group } from '../../groups';
import { DOWNLOADS_SITE } from '../../foundation/config';
import { isDesktop } from '../../foundation/desktop';
import { SupportButton } from '../../support';
import { OrganizationSwitcher } from './OrganizationSwitcher';
import { ProfileMenu } from './ProfileMenu';
import { useNavigation } from '../../workspace/workspaceContext';

const NO_GROUPS: readonly Group[] = [];

export function TopBar() {
  const { openSearchResult } = useNavigation();
  const tree = useGroupTree();
  return (
    <header className="topbar">
      <img className="topbar-logo" src={logo} alt="Ostrelin" width={134} height={32} />
      <GlobalSearch groups={tree.data ?? NO_GROUPS} onChoose={openSearchResult} />
      <div className="topbar-actions">
        <SupportButton />
        {isDesktop() ? null : (
          <a className="btn btn-sm" href={DOWNLOADS_SITE} target="_blank" rel="noreferrer">
            下载桌面端
          </a>
        )}
        <OrganizationSwitcher />
        <ProfileMenu />
      </div>
    </header>
  );
}
