// packspan/edit for ES modules: the same functions as the CommonJS entry.
import { createRequire } from 'node:module';

const edit = createRequire(import.meta.url)('./edit.js');

export const { setProperty, deleteProperty, applyEdits } = edit;
export default edit;
