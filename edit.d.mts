// Types of the ES module entry of packspan/edit: the same declarations as for require.
export * from './edit.js';
