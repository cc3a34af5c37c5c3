// What the frame uses of updates: the provider above the signed-in gate, the
// banner and the about view.
export { UpdateProvider, useUpdates } from './UpdateProvider';
export { UpdateBanner } from './UpdateBanner';
export { AboutView } from './AboutView';
