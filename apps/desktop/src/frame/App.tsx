// The whole program as the page shows it: the query cache, the link handling
// and the router. main.tsx loads this module after the window's first picture.
import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';

import { isDesktop } from '../foundation/desktop';
import { createQueryClient } from '../foundation/queryClient';
import { takeInvitationFromAddress } from '../invitations';
import { AppRoot } from './AppRoot';
import { ExternalLinkInterceptor } from './links/ExternalLinkInterceptor';

// On the web an invitation may come in the address; it is taken before the router reads it.
if (!isDesktop()) takeInvitationFromAddress();

export default function App() {
  const [queryClient] = useState(createQueryClient);
  return (
    <QueryClientProvider client={queryClient}>
      <ExternalLinkInterceptor />
      <AppRoot />
    </QueryClientProvider>
  );
}
