// The automation area's public modules: graph model and catalogue vocabulary,
// the extension node contract, the service client and the interpreter.
export * from './graph';
export * from './contract/nodeContract';
export * from './api';
export * from './interpreter';
