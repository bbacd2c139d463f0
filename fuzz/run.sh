#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [JOBS]   fuzz one target (fuzz/targets/TARGET.cpp)
# fuzz/run.sh --minimise TARGET        rewrite fuzz/corpus/TARGET from what was found
# fuzz/run.sh --list                   the targets
#
# Builds the targets with clang++, libFuzzer, ASan and UBSan into build-fuzz/
# (or $PACKSPAN_FUZZ_BUILD_DIR), then fuzzes TARGET for SECONDS in JOBS
# parallel processes (default 1). New inputs go to fuzz/corpus-work/TARGET,
# findings to fuzz/artifacts/TARGET; the run fails when there is one. The
# seeds are the kept corpus fuzz/corpus/TARGET and, when ../shared is beside
# the repository, the JSON conformance suite and the small package documents
# there (read in place, never copied into the repository).
#
# A finding, once fixed, is kept as fuzz/crashers/TARGET/<what-it-was>: the
# replay tests (ctest) run every kept input and crasher in any build.
set -euo pipefail
fuzz="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$fuzz")"
shared="$root/../shared"
build="${PACKSPAN_FUZZ_BUILD_DIR:-$root/build-fuzz}"

usage() {
  sed -n '2,4p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2
  exit 2
}

targets() { for f in "$fuzz"/targets/*.cpp; do basename "$f" .cpp; done; }

build_targets() {
  local cxx="${CXX:-}"
  if [ -z "$cxx" ]; then
    cxx="$(command -v clang++ || command -v clang++-14 || true)"
  fi
  if [ -z "$cxx" ]; then
    echo "fuzz: clang++ not found (Debian: apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
  fi
  # One build at a time: runs started together share the build folder.
  mkdir -p "$build"
  (
    flock 9
    cmake -S "$fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" >/dev/null
  ) 9>"$build/.build-lock"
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

  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
                 -dict="$fuzz/json.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ "$jobs" -gt 1 ]; then
    options+=(-jobs="$jobs" -workers="$jobs")
  fi
  echo "fuzz: $target for ${seconds}s x $jobs job(s)"
  # libFuzzer's job logs (fuzz-N.log) go to the working folder, kept apart
  # from the corpus it reads.
  local logs="$fuzz/corpus-work/logs-$target" status=0
  rm -rf "$logs"
  mkdir -p "$logs"
  (cd "$logs" && "$binary" "${options[@]}" "$work" "$kept" "$seeds") >"$logs/main.log" 2>&1 || status=$?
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

# The smallest set of inputs of at most MINIMISE_MAX_BYTES with the coverage
# of everything kept and found, without verbatim copies of the seeds from
# ../shared: what fuzz/corpus keeps, small enough to commit.
MINIMISE_MAX_BYTES=2048
minimise() {
  local target="$1"
  local binary="$build/fuzz_$target" kept="$fuzz/corpus/$target" work="$fuzz/corpus-work/$target"
  local merged seeds small
  merged="$(mktemp -d)"
  seeds="$(mktemp -d)"
  small="$(mktemp -d)"
  mkdir -p "$kept" "$work"
  write_seeds "$target" "$seeds"
  local dir
  for dir in "$kept" "$work" "$seeds"; do  # one at a time: the same input may be in several
    find "$dir" -type f -size -"$((MINIMISE_MAX_BYTES + 1))"c -exec cp -f -t "$small" {} +
  done
  "$binary" -merge=1 -max_len="$MINIMISE_MAX_BYTES" "$merged" "$small" >/dev/null 2>&1
  local f
  for f in "$seeds"/*; do
    rm -f "$merged/$(sha1sum "$f" | cut -d' ' -f1)"
  done
  rm -rf "$kept" "$seeds" "$small"
  mv "$merged" "$kept"
  chmod 755 "$kept"
  echo "fuzz: $target: $(find "$kept" -type f | wc -l) inputs, $(du -sh --apparent-size "$kept" | cut -f1) kept in fuzz/corpus/$target"
}

case "${1:-}" in
  --list) targets ;;
  --minimise)
    [ $# -eq 2 ] || usage
    build_targets
    minimise "$2"
    ;;
  -* | "") usage ;;
  *)
    [ $# -ge 2 ] && [ $# -le 3 ] || usage
    build_targets
    fuzz_target "$1" "$2" "${3:-1}"
    ;;
esac
