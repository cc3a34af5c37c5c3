// The account automation tab of the account detail page.
export { AccountAutomationTab } from './AccountAutomationTab';
export type { TaskAccount } from './taskRules';
