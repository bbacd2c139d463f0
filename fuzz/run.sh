#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [JOBS]   fuzz one target (fuzz/targets/TARGET.cpp)
# fuzz/run.sh --minimise TARGET        rewrite fuzz/corpus/TARGET as few inputs with its and the found core edges
# fuzz/run.sh --list                   the targets
#
# Builds the targets with clang++, libFuzzer, ASan and UBSan into build-fuzz/
# (or $PACKSPAN_FUZZ_BUILD_DIR), then fuzzes TARGET for SECONDS in JOBS
# parallel processes (default 1). New inputs go to fuzz/corpus-work/TARGET,
# findings to fuzz/artifacts/TARGET; the run fails when there is one. The
# seeds are the kept corpus fuzz/corpus/TARGET and, when ../shared is beside
# the repository, the JSON conformance suite and the small package documents
# there (read in place, never copied into the repository). --minimise keeps
# in fuzz/corpus/TARGET few of the kept and found inputs, with the edges of
# them all in src/json and src/package (not their every counter bucket,
# nor the edges of the fuzzing code): see minimise below.
#
# With PACKSPAN_FUZZ_ARCH=arm64 the targets are cross-built for linux-arm64
# (clang++ --target=aarch64-linux-gnu, cmake/aarch64-linux-gnu.cmake, with
# Debian's libclang-rt-14-dev:arm64) into build-fuzz-arm64/ and fuzzed under
# qemu-aarch64-static, where the kernels compared are NEON's and the
# baseline's: one job, no RSS limit thread (it hangs under qemu; a malloc
# limit stands in) and no leak check (LeakSanitizer cannot stop the threads
# of an emulated process).
#
# A finding, once fixed, is kept as fuzz/crashers/TARGET/<what-it-was>: the
# replay tests (ctest) run every kept input and crasher in any build.
set -euo pipefail
fuzz="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$fuzz")"
shared="$root/../shared"
arch="${PACKSPAN_FUZZ_ARCH:-}"
case "$arch" in
  "")
    build="${PACKSPAN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
    cross=() run=() limits=(-rss_limit_mb=2048)
    ;;
  arm64)
    build="${PACKSPAN_FUZZ_BUILD_DIR:-$root/build-fuzz-arm64}"
    cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake")
    run=(env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
         qemu-aarch64-static -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
    limits=(-rss_limit_mb=0 -malloc_limit_mb=2048)
    ;;
  *) echo "fuzz: PACKSPAN_FUZZ_ARCH is $arch; it may be arm64, or empty for this machine's" >&2; exit 2 ;;
esac

usage() {
  sed -n '2,4p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2
  exit 2
}

targets() { for f in "$fuzz"/targets/*.cpp; do basename "$f" .cpp; done; }

# build_targets [DIR CMAKE-ARGS...]: the targets, into $build or DIR.
build_targets() {
  local dir="${1:-$build}"
  [ $# -gt 0 ] && shift
  local cxx="${CXX:-}"
  if [ -z "$cxx" ]; then
    cxx="$(command -v clang++ || command -v clang++-14 || true)"
  fi
  if [ -z "$cxx" ]; then
    echo "fuzz: clang++ not found (Debian: apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
  fi
  # One build at a time: runs started together share the build folder.
  mkdir -p "$dir"
  (
    flock 9
    cmake -S "$fuzz" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cross[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
  ) 9>"$dir/.build-lock"
}

# Paths that the path-taking targets prefix to the documents: the input
# format of fuzz/targets/locate.cpp (keys, each followed by 0x01).
PATHS=(name "dist-tags"$'\x01'"latest" "versions" "time"$'\x01'"modified" "a"$'\x01'"b")

# Seeds from ../shared: the conformance files and the package documents of
# at most 32 KB, as they are or behind each of PATHS.
write_seeds() {
  local target="$1" out="$2" pathed=0
  case "$target" in
    locate | locate_many | set_position | delete_position | package) pathed=1 ;;
  esac
  local conformance="$shared/conformance/JSONTestSuite/test_parsing"
  [ -d "$conformance" ] && cp "$conformance"/*.json "$out"/
  [ -d "$shared/corpus" ] || return 0
  local gz doc i
  for gz in "$shared"/corpus/*.json.gz; do
    doc="$out/$(basename "$gz" .gz)"
    gzip -dc "$gz" >"$doc"
    if [ "$(stat -c %s "$doc")" -gt 32768 ]; then
      rm "$doc"
      continue
    fi
    if [ "$pathed" = 1 ]; then
      i=0
      for p in "${PATHS[@]}"; do
        { printf '%s\001' "$p"; cat "$doc"; } >"$doc.path$i"
        i=$((i + 1))
      done
    fi
  done
}

fuzz_target() {
  local target="$1" seconds="$2" jobs="$3"
  local binary="$build/fuzz_$target"
  [ -x "$binary" ] || { echo "fuzz: no target $target (have: $(targets | tr '\n' ' '))" >&2; exit 2; }
  local work="$fuzz/corpus-work/$target" artifacts="$fuzz/artifacts/$target" kept="$fuzz/corpus/$target"
  mkdir -p "$work" "$artifacts" "$kept"
  local seeds
  seeds="$(mktemp -d)"
  trap 'rm -rf "$seeds"' RETURN
  write_seeds "$target" "$seeds"

  local options=(-max_total_time="$seconds" -timeout=10 "${limits[@]}" -max_len=65536
                 -dict="$fuzz/json.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ "$jobs" -gt 1 ]; then
    # The jobs start the binary itself, which the system runs only natively.
    [ -z "$arch" ] || { echo "fuzz: one job at a time with PACKSPAN_FUZZ_ARCH=$arch" >&2; exit 2; }
    options+=(-jobs="$jobs" -workers="$jobs")
  fi
  echo "fuzz: $target for ${seconds}s x $jobs job(s)"
  # libFuzzer's job logs (fuzz-N.log) go to the working folder, kept apart
  # from the corpus it reads.
  local logs="$fuzz/corpus-work/logs-$target" status=0
  rm -rf "$logs"
  mkdir -p "$logs"
  (cd "$logs" && "${run[@]}" "$binary" "${options[@]}" "$work" "$kept" "$seeds") >"$logs/main.log" 2>&1 || status=$?
  local summaries=("$logs/main.log")
  [ "$jobs" -gt 1 ] && summaries=("$logs"/fuzz-*.log)
  grep -hE '^Done' "${summaries[@]}" || true
  local found=("$artifacts"/*)
  if [ -e "${found[0]}" ]; then
    echo "fuzz: $target: ${#found[@]} finding(s) in fuzz/artifacts/$target (logs: fuzz/corpus-work/logs-$target)" >&2
    grep -hE 'ERROR|check failed|SUMMARY' "$logs"/*.log | head -n 20 >&2 || true
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target: libFuzzer exited with $status (logs: fuzz/corpus-work/logs-$target)" >&2
    tail -n 20 "$logs/main.log" >&2
    return 1
  fi
  echo "fuzz: $target: no findings"
}

# The inputs that fuzz/corpus keeps: of those kept and found (at most
# MINIMISE_MAX_BYTES each, no verbatim copy of a seed from ../shared), a
# small set with the edges of them all in the core (src/json, src/package),
# small enough to commit. The edges are counted by the targets built again
# into $build/product-edges with coverage counters in the core's files
# alone (fuzz/product.allowlist): the fuzzing build's counters, which guide
# the fuzzer, also cover the reference readers, the compared kernels and
# the targets' checks, and an input kept for those alone tests no more of
# the core. libFuzzer's merge (-set_cover_merge=1, -use_counters=0) runs
# each input and writes every feature of it to the control file; the
# features below 8 x the inline 8-bit counters are the edges, the others
# stack depths. A plain merge keeps an input for each new counter bucket
# or depth; the set is chosen over the edges alone instead (edge_cover), so
# the kept corpus has the core's edges (cov: of the measuring build) of
# what it was made from, not its ft:.
MINIMISE_BUILD="$build/product-edges"
MINIMISE_MAX_BYTES=2048
MINIMISE_OPTIONS=(-use_counters=0 -max_len="$MINIMISE_MAX_BYTES")

# edge_cover EDGES SIZES CONTROL: the files that the set cover chooses, one
# a line. EDGES is the first feature that is not an edge, SIZES lines of
# "BYTES PATH", CONTROL libFuzzer's merge control file. First the inputs
# that must be kept are taken until none is left: an input that alone has
# an edge not yet covered is chosen, and an input whose uncovered edges
# another has too (the smaller, then the first name, of two that have the
# same) is set aside. Of those left, each uncovered edge weighs one over
# the number of inputs that have it, and a greedy cover takes the input of
# the most weight not yet covered (the smaller, then the first name, on a
# tie), its gain re-counted only when it comes first: an edge that few
# inputs have is covered by one that has others like it. Last, largest
# first, each chosen input whose edges the others all have is dropped.
edge_cover() {
  awk -v edges="$1" '
    FILENAME == ARGV[1] { at = index($0, " "); bytes[substr($0, at + 1)] = substr($0, 1, at - 1) + 0; next }
    FNR == 1 { files = $1; next }
    FNR == 2 { next }
    FNR <= files + 2 { path[FNR - 3] = $0; next }
    $1 == "FT" {
      i = $2; n[i] = 0
      for (k = 3; k <= NF; k++) if ($k < edges) {
        e[i, ++n[i]] = $k; has[i, $k] = 1
        if (!($k in left)) { left[$k] = 1; uncovered++ }
      }
      if (n[i] > 0) live[i] = 1
    }
    function first(a, b) {
      if (bytes[path[a]] != bytes[path[b]]) return bytes[path[a]] < bytes[path[b]]
      return path[a] < path[b]
    }
    function better(a, b) {
      if (gain[a] != gain[b]) return gain[a] > gain[b]
      return first(a, b)
    }
    function choose(i,   k, x) {
      chosen[i] = 1; delete live[i]
      for (k = 1; k <= n[i]; k++) { x = e[i, k]; if (left[x]) { left[x] = 0; uncovered-- } times[x]++ }
    }
    function open_edges(i,   k, c) {
      c = 0
      for (k = 1; k <= n[i]; k++) if (left[e[i, k]]) c++
      return c
    }
    function weight(i,   k, w) {
      w = 0
      for (k = 1; k <= n[i]; k++) if (left[e[i, k]]) w += 1 / holders[e[i, k]]
      return w
    }
    function count_holders(   i, k, x) {
      split("", holders)
      for (i in live) for (k = 1; k <= n[i]; k++) { x = e[i, k]; if (left[x]) { holders[x]++; holder[x] = i } }
    }
    END {
      do {
        changed = 0
        count_holders()
        for (x in holders) if (holders[x] == 1 && (holder[x] in live)) { choose(holder[x]); changed = 1 }
        if (changed) continue
        for (i in live) { open[i] = open_edges(i); if (open[i] == 0) delete live[i] }
        for (i in live) for (j in live) {
          if (j == i || open[j] < open[i] || (open[j] == open[i] && !first(j, i))) continue
          inside = 1
          for (k = 1; k <= n[i]; k++) { x = e[i, k]; if (left[x] && !((j, x) in has)) { inside = 0; break } }
          if (inside) { delete live[i]; changed = 1; break }
        }
      } while (changed)
      count_holders()
      for (i in live) gain[i] = weight(i)
      while (uncovered > 0) {
        best = -1
        for (i in live) if (gain[i] > 0 && (best < 0 || better(i, best))) best = i
        g = weight(best)
        if (g < gain[best] - 1e-9) { gain[best] = g; continue }
        choose(best)
      }
      for (;;) {
        big = -1
        for (i in chosen) if (!(i in tried) && (big < 0 || bytes[path[i]] > bytes[path[big]] ||
                                                 (bytes[path[i]] == bytes[path[big]] && path[i] > path[big]))) big = i
        if (big < 0) break
        tried[big] = 1
        spare = 1
        for (k = 1; k <= n[big]; k++) if (times[e[big, k]] < 2) { spare = 0; break }
        if (!spare) continue
        for (k = 1; k <= n[big]; k++) times[e[big, k]]--
        delete chosen[big]
      }
      for (i in chosen) print path[i]
    }' "$2" "$3"
}

minimise() {
  local target="$1"
  local binary="$MINIMISE_BUILD/fuzz_$target" kept="$fuzz/corpus/$target" work="$fuzz/corpus-work/$target"
  [ -x "$binary" ] || { echo "fuzz: no target $target (have: $(targets | tr '\n' ' '))" >&2; exit 2; }
  local merged seeds small scratch
  merged="$(mktemp -d)"
  seeds="$(mktemp -d)"
  small="$(mktemp -d)"
  scratch="$(mktemp -d)"
  mkdir -p "$kept" "$work"
  write_seeds "$target" "$seeds"
  local dir
  for dir in "$kept" "$work"; do  # one at a time: the same input may be in both
    find "$dir" -type f -size -"$((MINIMISE_MAX_BYTES + 1))"c -exec cp -f -t "$small" {} +
  done
  local f
  for f in "$seeds"/*; do
    [ -e "$f" ] || continue
    rm -f "$small/$(sha1sum "$f" | cut -d' ' -f1)"
  done
  mkdir "$scratch/out"
  "$binary" -set_cover_merge=1 "${MINIMISE_OPTIONS[@]}" -merge_control_file="$scratch/control" \
    "$scratch/out" "$small" >"$scratch/log" 2>&1
  local counters
  counters="$(sed -n 's/^INFO: Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$scratch/log" | head -n 1)"
  [ -n "$counters" ] || { echo "fuzz: $target: no coverage counters in the merge log" >&2; tail -n 20 "$scratch/log" >&2; exit 1; }
  find "$small" -type f -printf '%s %p\n' >"$scratch/sizes"
  edge_cover "$((8 * counters))" "$scratch/sizes" "$scratch/control" | while IFS= read -r f; do cp "$f" "$merged"/; done
  rm -rf "$kept" "$seeds" "$small" "$scratch"
  mv "$merged" "$kept"
  chmod 755 "$kept"
  echo "fuzz: $target: $(find "$kept" -type f | wc -l) inputs, $(du -sh --apparent-size "$kept" | cut -f1) kept in fuzz/corpus/$target"
}

case "${1:-}" in
  --list) targets ;;
  --minimise)
    [ $# -eq 2 ] || usage
    build_targets "$MINIMISE_BUILD" -DPACKSPAN_FUZZ_COVERAGE_ALLOWLIST="$fuzz/product.allowlist"
    minimise "$2"
    ;;
  -* | "") usage ;;
  *)
    [ $# -ge 2 ] && [ $# -le 3 ] || usage
    build_targets
    fuzz_target "$1" "$2" "${3:-1}"
    ;;
esac
