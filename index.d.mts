// Types of the ES module entry: the same declarations as for require, and the
// default export typed as the exports object (no `default` member of its own).
export * from './index.js';
import packspan = require('./index.js');
export default packspan;
