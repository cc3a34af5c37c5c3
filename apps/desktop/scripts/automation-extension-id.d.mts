/** The automation extension's identifier: the build's value, else derived from the shipped manifest. */
export function automationExtensionId(env?: Record<string, string | undefined>): string;
