// The collected-contents views for the route table. Each starts afresh for
// another signed-in organisation or user, and keeps the pictures that failed
// while it is open.
import type { ReactNode } from 'react';

import { useSignedIn } from '../../workspace/workspaceContext';
import { lazyPage } from '../../ui/lazyPage';
import { FailedPicturesScope } from './externalParts';
import './collected.css';

const ContentListView = lazyPage(() => import('./CollectedViews').then((m) => m.ContentListView));
const ContentDetailView = lazyPage(() => import('./CollectedViews').then((m) => m.ContentDetailView));
const UserListView = lazyPage(() => import('./CollectedViews').then((m) => m.UserListView));
const UserDetailView = lazyPage(() => import('./CollectedViews').then((m) => m.UserDetailView));

function Scoped({ children }: { children: ReactNode }) {
  const { scope } = useSignedIn();
  return <FailedPicturesScope key={scope}>{children}</FailedPicturesScope>;
}

export const collectedRoutes = [
  {
    path: 'collected-contents',
    element: (
      <Scoped>
        <ContentListView />
      </Scoped>
    ),
  },
  {
    path: 'collected-contents/users',
    element: (
      <Scoped>
        <UserListView />
      </Scoped>
    ),
  },
  {
    path: 'collected-contents/users/:collectedUserId',
    element: (
      <Scoped>
        <UserDetailView />
      </Scoped>
    ),
  },
  {
    path: 'collected-contents/:collectionId',
    element: (
      <Scoped>
        <ContentDetailView />
      </Scoped>
    ),
  },
];
