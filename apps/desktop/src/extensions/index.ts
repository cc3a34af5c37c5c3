// What other areas use of browser extensions: the enabled packages for an
// account start. Its page is in pages.ts.
export { enabledBrowserExtensions } from './enabledExtensions';
export type { ExtensionRecord } from '../api/records/extensionRecord';
