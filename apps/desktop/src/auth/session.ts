// Sign-in and sign-out against the service, and the agent gateway's identity
// that must be cleared whenever this device stops being signed in.
import { addressAfterSwitch } from './switchAddress';
import { authApi } from '../api/service';
import { invoke, isDesktop } from '../foundation/desktop';
import { tokenStore } from '../foundation/storage';

/** Signs in; the answer's token becomes the stored one. */
export async function signIn(email: string, password: string): Promise<void> {
  const answer = await authApi.login({ email, password });
  tokenStore.save(answer);
}

/** Tells the agent gateway that nobody is signed in (desktop only; failures do not matter). */
export async function clearAgentIdentity(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke('mcp_heartbeat', { identity: null });
  } catch {
    // The gateway may not be running; signing out goes on regardless.
  }
}

/**
 * Signs out: the agent identity first, then the service; the token is removed
 * only after the service accepted, so a failed sign-out leaves the user signed in.
 */
export async function signOut(): Promise<void> {
  await clearAgentIdentity();
  // A 401 may have signed this device out meanwhile: nothing is left to end at the service.
  if (!tokenStore.present()) return;
  await authApi.logout();
  tokenStore.remove();
}

/** The loading screen's way back to sign-in: no service call, the token just goes. */
export async function abandonSession(): Promise<void> {
  await clearAgentIdentity();
  tokenStore.remove();
}

/**
 * Switches organisation: the new token replaces the old one, then the page
 * reloads into it; a page about a record of the old team reloads as its list.
 */
export async function switchOrganization(organizationId: string): Promise<void> {
  const answer = await authApi.switchOrganization(organizationId);
  tokenStore.save(answer);
  const hashed = window.location.hash.startsWith('#/');
  const pathname = hashed ? window.location.hash.slice(1).split('?')[0] : window.location.pathname;
  const next = addressAfterSwitch(pathname);
  if (next !== pathname) window.history.replaceState(null, '', hashed ? `#${next}` : next);
  window.location.reload();
}
