// The top bar's organisation button and its "切换团队" panel.
import { useQuery } from '@tanstack/react-query';
import { useRef, useState } from 'react';

import { authApi } from '../../api/service';
import type { Membership } from '../../api/records/identityRecords';
import { switchOrganization } from '../../auth';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { useIdentityChangeRunner } from '../../workspace/identityChange';
import { ROLE_LABELS, type Role } from '../../workspace/permissions';
import { usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { errorMessage } from '../../foundation/errorMessage';
import { useDismissOutside } from '../../ui/useDismissOutside';

function OrganizationList({ onDone }: { onDone: () => void }) {
  const { principal } = useSignedIn();
  const runner = useIdentityChangeRunner();
  const [switching, setSwitching] = useState<string | null>(null);
  const organizations = useQuery({
    queryKey: ['identity', 'organizations'],
    queryFn: () => authApi.organizations(),
    staleTime: 30_000,
  });
  if (organizations.isPending) return <p className="switcher-note">正在加载团队…</p>;
  if (organizations.isError) {
    return (
      <div className="switcher-note">
        <p role="alert">{errorMessage(organizations.error)}</p>
        <button type="button" className="btn btn-sm" onClick={() => void organizations.refetch()}>
          重试
        </button>
      </div>
    );
  }
  const items = Array.isArray(organizations.data.items) ? organizations.data.items : [];
  if (items.length === 0) return <p className="switcher-note">暂无可用团队</p>;
  const currentId = principal.organization.id;
  const ordered = [...items.filter((m) => m.organization.id === currentId), ...items.filter((m) => m.organization.id !== currentId)];
  const choose = (membership: Membership) => {
    setSwitching(membership.organization.id);
    void runner
      .run(() => switchOrganization(membership.organization.id))
      .finally(() => {
        setSwitching(null);
        onDone();
      });
  };
  return (
    <ul className="switcher-list">
      {ordered.map((membership) => {
        const current = membership.organization.id === currentId;
        return (
          <li key={membership.organization.id}>
            <button
              type="button"
              className={current ? 'switcher-entry is-current' : 'switcher-entry'}
              disabled={current || switching !== null}
              aria-current={current ? 'true' : undefined}
              onClick={() => choose(membership)}
            >
              <span className="switcher-name">{switching === membership.organization.id ? '切换中…' : membership.organization.name}</span>
              <span className="switcher-role">
                {ROLE_LABELS[membership.role as Role] ?? membership.role}
                {current ? ' · 当前团队' : ''}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function OrganizationSwitcher() {
  const { principal } = useSignedIn();
  const { setProfileMenuOpen } = usePageState();
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const name = principal.organization.name;

  useDismissOutside(open, rootRef, () => setOpen(false));

  return (
    <div
      className="switcher"
      ref={rootRef}
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || !open) return;
        event.preventDefault();
        setOpen(false);
        buttonRef.current?.focus();
      }}
    >
      <button
        ref={buttonRef}
        type="button"
        className="org-name"
        aria-label={`当前团队：${name}，切换团队`}
        aria-expanded={open}
        onClick={() => {
          if (!open) setProfileMenuOpen(false);
          setOpen(!open);
        }}
      >
        {name}
      </button>
      {open ? (
        <div className="switcher-panel" role="dialog" aria-label="切换团队">
          <p className="switcher-title">切换团队</p>
          <OrganizationList onDone={() => setOpen(false)} />
          <button
            type="button"
            className="btn btn-ghost btn-sm switcher-join"
            onClick={() => {
              setOpen(false);
              raisePageEvent(PAGE_EVENTS.invitation, '');
            }}
          >
            加入其他团队
          </button>
        </div>
      ) : null}
    </div>
  );
}
