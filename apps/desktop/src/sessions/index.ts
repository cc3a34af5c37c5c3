// Disposable browser sessions (the agent tools start, list and stop them):
// startDisposableSession(args, active), listDisposableSessions(),
// stopDisposableSession(sessionId).
export {
  listDisposableSessions,
  startDisposableSession,
  stopDisposableSession,
  type InlineProxy,
  type SessionArguments,
  type SessionDescription,
} from './disposableSessions';
