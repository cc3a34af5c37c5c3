// The organisation area as other areas use it: the audit log's action labels
// and its page reader (the account detail's audit tab). Its pages are in pages.ts.
export { actionLabel, ACCOUNT_AUDIT_ACTIONS } from './audit/auditActions';
export { readAuditPage } from './audit/auditRecords';
