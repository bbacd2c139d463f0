// The same exports as named ES module exports, and the exports object as the
// default export: the one addon instance that require('packspan') gives.
import { createRequire } from 'node:module';

const packspan = createRequire(import.meta.url)('./index.js');

export const {
  getIn, hasIn, SetPropertyKind, DeletePropertyKind, detectSetPropertyPosition, detectDeletePropertyPosition,
  Package,
} = packspan;
export default packspan;
