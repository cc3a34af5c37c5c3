// What other areas use of browser extensions: the enabled packages for an
// account start, and the settings page.
export { enabledBrowserExtensions } from './enabledExtensions';
export type { ExtensionRecord } from './extensionRecord';
export { BrowserExtensionsPage } from './BrowserExtensionsPage';
