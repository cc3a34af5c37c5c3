// The automation area as other areas and the frame use it: the graph model and
// catalogue vocabulary, the extension node contract, the service client, the
// interpreter and the scheduled runs. Its pages are in pages.ts.
export * from './graph';
export * from './contract/nodeContract';
export * from './api';
export * from './interpreter';
export { useScheduledTaskRunner } from './schedule';
