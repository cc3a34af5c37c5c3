// The window's lifecycle provider (identity changes, exit requests), for tests
// of the pieces below the frame that run inside it: the unsaved-changes guard
// and the editor pages.
export { DesktopLifecycleProvider } from '../frame/lifecycle/DesktopLifecycleProvider';
