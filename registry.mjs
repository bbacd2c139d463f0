// packspan/registry for ES modules: the same functions as the CommonJS entry.
import { createRequire } from 'node:module';

const registry = createRequire(import.meta.url)('./registry.js');

export const { pickManifest, readManifest } = registry;
export default registry;
