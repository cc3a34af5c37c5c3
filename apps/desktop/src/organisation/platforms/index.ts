// What the frame uses of the platform connections area.
export { PlatformConnectionsPage } from './PlatformConnectionsPage';
