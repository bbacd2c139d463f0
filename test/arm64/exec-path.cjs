'use strict';
// Preloaded (node --require) into every Node.js process of the arm64 test
// run, which runs under qemu-aarch64-static: the system cannot start an
// arm64 binary by itself, so a test that starts process.execPath starts
// PACKSPAN_ARM64_NODE instead, a script that runs the same binary under
// qemu with this preload again.
if (process.env.PACKSPAN_ARM64_NODE) process.execPath = process.env.PACKSPAN_ARM64_NODE;
