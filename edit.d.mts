// Types of the ES module entry of packspan/edit: the same declarations as for
// require, and the default export typed as the exports object.
export * from './edit.js';
import edit = require('./edit.js');
export default edit;
