// Linked into every addon that has the C++ runtime built in. That runtime
// reads the C library's __libc_single_threaded, which glibc has only from
// 2.32 on; this hidden definition takes its place. Zero says that other
// threads may run, so reference counts and one-time initialisations always
// take their atomic paths, which is correct in any process.
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
