// Other areas use nothing of the organisation area; the frame reaches its
// pages, and the account detail's audit tab, through pages.ts.
export {};
