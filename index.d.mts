// Types of the ES module entry: the same declarations as for require.
export * from './index.js';
