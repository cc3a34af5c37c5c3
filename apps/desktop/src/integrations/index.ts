// The settings page "连接 AI 工具".
export { IntegrationsPage } from './IntegrationsPage';
