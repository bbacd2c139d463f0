// Types of the ES module entry of packspan/registry: the same declarations as for require, and the default
// export, which holds the two functions.
import * as registry from './registry.js';

export * from './registry.js';
export default registry;
