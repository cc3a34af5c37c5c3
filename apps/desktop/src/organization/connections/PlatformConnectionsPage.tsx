// The page "平台连接": the list, a connection's detail and its settings are
// states of this one page, so leaving or reloading it returns to the list.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { useSignedIn } from '../../workspace/workspaceContext';
import { ConnectionDetail } from './ConnectionDetail';
import { ConnectionList } from './ConnectionList';
import { reloadConnectionList } from './platformQueries';
import type { OpenedConnection } from './useNewConnection';
import './platformConnections.css';

type View = { kind: 'list' } | { kind: 'detail'; opened: OpenedConnection };

export function PlatformConnectionsPage() {
  const { permissions } = useSignedIn();
  const manager = permissions.manage;
  const client = useQueryClient();
  const [view, setView] = useState<View>({ kind: 'list' });
  const [offset, setOffset] = useState(0);

  const backToList = () => {
    setView({ kind: 'list' });
    void reloadConnectionList(client);
  };

  if (view.kind === 'detail') {
    return <ConnectionDetail key={view.opened.id} opened={view.opened} manager={manager} onBack={backToList} />;
  }
  return <ConnectionList manager={manager} offset={offset} onOffset={setOffset} onOpen={(opened) => setView({ kind: 'detail', opened })} />;
}
