import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { AppRoot } from './frame/AppRoot';
import { ExternalLinkInterceptor } from './frame/links/ExternalLinkInterceptor';
import { isDesktop } from './foundation/desktop';
import { createQueryClient } from './foundation/queryClient';
import { takeInvitationFromAddress } from './invitations';
import './ui/theme.css';
import './frame/root.css';

if (!isDesktop()) takeInvitationFromAddress();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={createQueryClient()}>
        <ExternalLinkInterceptor />
        <AppRoot />
      </QueryClientProvider>
    </StrictMode>,
  );
}
