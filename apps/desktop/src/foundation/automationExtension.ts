// The automation extension the program ships: its fixed identifier (from the
// build, derived from the key in its manifest) and the page a browser opens
// to pair it with its session.
export const AUTOMATION_EXTENSION_ID: string = __OSTRELIN_AUTOMATION_EXTENSION_ID__;

/** The bootstrap address for a pairing nonce of "prepare_automation_session". */
export function automationBootstrapUrl(nonce: string): string {
  return `chrome-extension://${AUTOMATION_EXTENSION_ID}/bootstrap.html#${nonce}`;
}
