#!/usr/bin/env bash
# npm run test:asan
# Builds the addon with AddressSanitizer and UBSan into build-asan/ (or
# $PACKSPAN_ASAN_BUILD_DIR), runs its C++ tests, then runs the whole
# JavaScript suite against it in the ordinary node, with the sanitizer
# runtimes preloaded and leak checking on. Any sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build="${PACKSPAN_ASAN_BUILD_DIR:-build-asan}"
PACKSPAN_BUILD_DIR="$build" node scripts/build.js -DPACKSPAN_SANITIZE=ON

# The runtimes the addon was linked against (gcc's), preloaded into node so
# that they intercept malloc from the process's first allocation.
runtimes=()
for lib in libasan.so libubsan.so; do
  file="$(gcc -print-file-name="$lib")"
  if [ ! -e "$file" ]; then
    echo "test:asan: gcc has no $lib (install libasan8 and libubsan1)" >&2
    exit 1
  fi
  runtimes+=("$(readlink -f "$file")")
done

# Reports go to files: the test runner's children may not show their
# stderr, and a report must never pass unseen.
logs="$(mktemp -d)"
output="$(mktemp)"
trap 'rm -rf "$logs" "$output"' EXIT
# node installs its own SIGSEGV handler (WebAssembly bounds checks); ASan
# leaves it in place. Worker stacks are small: no fake stacks.
export ASAN_OPTIONS="detect_leaks=1:log_path=$logs/asan:allow_user_segv_handler=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"

status=0
echo "> ctest --test-dir $build (sanitized)"
ctest --test-dir "$build" --output-on-failure || status=$?

echo "> node --test test/js/*.test.js (sanitized addon, runtimes preloaded)"
# The output is kept as well: a report that a runtime writes to stderr
# instead of its log file shows up in the runner's output.
LD_PRELOAD="${runtimes[*]}" PACKSPAN_ADDON="$build/packspan.node" PACKSPAN_EDIT_ADDON="$build/packspan_edit.node" \
  node --test test/js/*.test.js 2>&1 | tee "$output" || status=$?

reports=("$logs"/*)
found=0
if [ -e "${reports[0]}" ]; then
  echo "test:asan: ${#reports[@]} sanitizer report file(s):" >&2
  for report in "${reports[@]}"; do
    echo "--- ${report##*/}" >&2
    cat "$report" >&2
  done
  found=1
fi
if grep -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$output" >&2; then
  echo "test:asan: sanitizer reports in the test output (above)" >&2
  found=1
fi
if [ "$found" -eq 1 ]; then
  status=1
elif [ "$status" -eq 0 ]; then
  echo "test:asan: no sanitizer reports"
fi
exit "$status"
