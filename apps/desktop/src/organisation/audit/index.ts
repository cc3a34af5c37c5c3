// What other areas use of the audit log: the page, the action labels and the account actions.
export { AuditPage } from './AuditPage';
export { actionLabel, ACCOUNT_AUDIT_ACTIONS } from './auditActions';
