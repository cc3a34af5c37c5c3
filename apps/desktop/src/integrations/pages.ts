// The settings page "连接 AI 工具" for the frame, loaded the first time it opens.
import { lazyPage } from '../ui/lazyPage';

export const IntegrationsPage = lazyPage(() => import('./IntegrationsPage').then((m) => m.IntegrationsPage));
