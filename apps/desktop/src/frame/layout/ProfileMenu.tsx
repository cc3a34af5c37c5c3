// The avatar button of the top bar and the menu with the user and "退出登录".
import { useRef } from 'react';

import { useDismissOutside } from '../../ui/useDismissOutside';
import { usePageState, useSignedIn } from '../../workspace/workspaceContext';

export function ProfileMenu() {
  const { principal, signOut } = useSignedIn();
  const { profileMenuOpen, setProfileMenuOpen } = usePageState();
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const name = principal.user.displayName || principal.user.email;

  useDismissOutside(profileMenuOpen, rootRef, () => setProfileMenuOpen(false));

  return (
    <div className="profile" ref={rootRef}>
      <button
        ref={buttonRef}
        type="button"
        className="avatar"
        aria-label="打开个人菜单"
        aria-haspopup="menu"
        aria-expanded={profileMenuOpen}
        onClick={() => setProfileMenuOpen(!profileMenuOpen)}
      >
        {[...name][0] ?? '?'}
      </button>
      {profileMenuOpen ? (
        <div
          className="profile-menu"
          role="menu"
          aria-label="个人菜单"
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.preventDefault();
            setProfileMenuOpen(false);
            buttonRef.current?.focus();
          }}
        >
          <div className="profile-who">
            <strong>{principal.user.displayName}</strong>
            <span>{principal.user.email}</span>
          </div>
          <button
            type="button"
            role="menuitem"
            className="profile-signout"
            autoFocus
            onClick={() => {
              setProfileMenuOpen(false);
              signOut();
            }}
          >
            退出登录
          </button>
        </div>
      ) : null}
    </div>
  );
}
