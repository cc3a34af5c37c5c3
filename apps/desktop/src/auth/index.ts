// The auth area as the frame uses it: the signed-in gate (sign-in page while
// signed out) and the session operations of the workspace's menus.
export { SignedInGate } from './SignedInGate';
export { abandonSession, signOut, switchOrganization } from './session';
