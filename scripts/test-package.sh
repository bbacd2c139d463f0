#!/usr/bin/env bash
# npm run test:package
# The package as users get it. Packs it (prepack puts the prebuilt addons
# in), checks the tarball (at most 200 entries, publint, attw), installs it
# into a new project with a PATH that has node, npm and sh but no cmake, make
# or compiler, and runs the smoke tests from CommonJS and an ES module, the
# shipped examples/quickstart.js, and the typed usage file, compiled by tsc
# --strict as ES module code (module nodenext) and as CommonJS (module
# commonjs), also with each node binary that PACKSPAN_SMOKE_NODES names;
# checks that it loads the prebuilt linux-x64 addons and, under qemu with
# the arm64 node that PACKSPAN_ARM64_NODE names, the linux-arm64 ones.
# Then checks that a build from source asked for without the tools names what
# is missing, and times an install that does build from source, with the
# tools.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "test:package: $*" >&2; exit 1; }
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f s", b - a }'; }

echo "> npm pack"
npm pack --pack-destination "$work" >"$work/pack.log" || { cat "$work/pack.log"; fail "npm pack failed"; }
tarball="$(ls "$work"/packspan-*.tgz)"
listing="$(tar -tzf "$tarball")"
entries="$(wc -l <<<"$listing")"
echo "tarball: ${tarball##*/}, $entries entries, $(du -k "$tarball" | cut -f1) KiB"
[ "$entries" -le 200 ] || fail "$entries entries in the tarball, more than 200"
for addon in $(node -p "require('./lib/load.js').ADDONS.join(' ')"); do
  for platform in linux-x64 linux-arm64; do
    grep -qx "package/prebuilds/$platform/$addon.napi.glibc.node" <<<"$listing" ||
      fail "no prebuilt $platform $addon in the tarball"
  done
done
grep -qx 'package/examples/quickstart.js' <<<"$listing" || fail "no examples/quickstart.js in the tarball"
if grep -E '^package/(test|fuzz|bench|build[^/]*|\.ci)/' <<<"$listing"; then
  fail "the tarball holds files users do not need (above)"
fi

echo "> publint, attw"
node_modules/.bin/publint run --strict "$tarball"
node_modules/.bin/attw "$tarball"

# A PATH with only node, npm and sh.
bare="$work/bare-bin"
mkdir -p "$bare"
ln -s "$(command -v node)" "$bare/node"
ln -s "$(command -v npm)" "$bare/npm"
ln -s "$(command -v sh)" "$bare/sh"
for tool in cmake make c++ g++ gcc cc clang++; do
  PATH="$bare" command -v "$tool" >/dev/null 2>&1 && fail "$tool is on the bare PATH"
done

# new_project DIR [TYPE]: an empty project, of module type TYPE (commonjs by default).
new_project() {
  mkdir -p "$1"
  printf '{ "name": "%s", "version": "1.0.0", "private": true, "type": "%s" }\n' "${1##*/}" "${2:-commonjs}" \
    >"$1/package.json"
}
npm_install() {
  npm install --no-audit --no-fund --foreground-scripts "$@"
}

echo "> install into a new project, no build tools"
# Of module type, so that tsc under nodenext takes usage.ts as an ES module.
app="$work/app"
new_project "$app" module
start="$(seconds)"
(cd "$app" && PATH="$bare" npm_install "$tarball") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the install without build tools failed"; }
prebuilt_time="$(elapsed "$start")"
grep -q 'building from source' "$work/install.log" && { cat "$work/install.log"; fail "the install built from source"; }
[ ! -e "$app/node_modules/packspan/build" ] || fail "the install made a build folder"
cat "$work/install.log"
echo "installed with the prebuilt addon in $prebuilt_time"

cp test/package/smoke.cjs test/package/smoke.mjs test/package/usage.ts "$app/"
(cd "$app" && PATH="$bare" node smoke.cjs && PATH="$bare" node smoke.mjs)

# expect_prebuilt NODE PLATFORM: the installed package, run by NODE, loads
# every addon from prebuilds/PLATFORM.
loaded_addons() {
  (cd "$app" && PATH="$bare" "$1" -e "require('packspan'); require('packspan/edit'); require('packspan/registry');
    console.log(Object.keys(require.cache).filter((f) => f.endsWith('.node')).sort().join(' '))")
}
expect_prebuilt() {
  local loaded want
  loaded="$(loaded_addons "$1")"
  want="$(for addon in $(node -p "require('./lib/load.js').ADDONS.join(' ')"); do
    printf '%s ' "$app/node_modules/packspan/prebuilds/$2/$addon.napi.glibc.node"; done)"
  [ "$loaded" = "${want% }" ] || fail "on $2 the installed package loads $loaded, not the prebuilt ${want% }"
  echo "on $2 it loads: ${loaded//$app\//}"
}
expect_prebuilt node linux-x64

# The same installed package on linux-arm64, under qemu, with the node that
# PACKSPAN_ARM64_NODE names (npm run test:arm64 makes one): its install
# step takes the prebuilt arm64 addons, which the loader then loads.
if [ -n "${PACKSPAN_ARM64_NODE:-}" ]; then
  echo "> the installed package on linux-arm64 (node $("$PACKSPAN_ARM64_NODE" --version), under qemu)"
  (cd "$app/node_modules/packspan" && PATH="$bare" "$PACKSPAN_ARM64_NODE" scripts/install.js) >"$work/arm64.log" 2>&1 ||
    { cat "$work/arm64.log"; fail "the install step failed on linux-arm64"; }
  grep -qx 'packspan: using the prebuilt addons for linux-arm64' "$work/arm64.log" ||
    { cat "$work/arm64.log"; fail "the install step on linux-arm64 did not take the prebuilt addons"; }
  expect_prebuilt "$PACKSPAN_ARM64_NODE" linux-arm64
  (cd "$app" && PATH="$bare" "$PACKSPAN_ARM64_NODE" smoke.cjs && PATH="$bare" "$PACKSPAN_ARM64_NODE" smoke.mjs)
else
  echo "(no PACKSPAN_ARM64_NODE: the installed package is not run on linux-arm64)"
fi
echo "> the installed examples/quickstart.js"
(cd "$app" && PATH="$bare" node node_modules/packspan/examples/quickstart.js) >"$work/quickstart.log" 2>&1 ||
  { cat "$work/quickstart.log"; fail "the installed examples/quickstart.js failed"; }
grep -Eq '^pkg\.name +"demo"$' "$work/quickstart.log" ||
  { cat "$work/quickstart.log"; fail "the installed examples/quickstart.js printed no pkg.name"; }
echo "ran: $(wc -l <"$work/quickstart.log") lines, $(grep -E '^pkg\.name' "$work/quickstart.log")"

echo "> tsc --strict: module nodenext, then commonjs"
tsc="$root/node_modules/.bin/tsc"
common=(--strict --target es2022 --lib es2022,dom --skipLibCheck false usage.ts)
(cd "$app" && "$tsc" --module nodenext --moduleResolution nodenext --outDir out-esm "${common[@]}")
# esModuleInterop, which nodenext implies, for the default imports.
(cd "$app" && "$tsc" --module commonjs --moduleResolution node10 --esModuleInterop --ignoreDeprecations 5.0 --outDir out-cjs "${common[@]}")
echo '{ "type": "module" }' >"$app/out-esm/package.json"
echo '{ "type": "commonjs" }' >"$app/out-cjs/package.json"
grep -q '^import ' "$app/out-esm/usage.js" || fail "the nodenext output is not an ES module"
grep -q 'require("packspan")' "$app/out-cjs/usage.js" || fail "the commonjs output does not require packspan"
(cd "$app" && PATH="$bare" node out-esm/usage.js && PATH="$bare" node out-cjs/usage.js)
# Other Node.js binaries to run the installed package with: PACKSPAN_SMOKE_NODES, paths joined by ':'.
IFS=: read -r -a smoke_nodes <<<"${PACKSPAN_SMOKE_NODES:-}"
for other in "${smoke_nodes[@]}"; do
  echo "> the installed package on node $("$other" --version)"
  for script in smoke.cjs smoke.mjs node_modules/packspan/examples/quickstart.js out-esm/usage.js out-cjs/usage.js; do
    (cd "$app" && PATH="$bare" "$other" "$script") >/dev/null || fail "$script failed on $other"
  done
done

echo "> a build from source asked for without the tools"
nocc="$work/nocc"
new_project "$nocc"
if (cd "$nocc" && PATH="$bare" PACKSPAN_BUILD_FROM_SOURCE=1 npm_install "$tarball") >"$work/nocc.log" 2>&1; then
  cat "$work/nocc.log"
  fail "the build from source succeeded without cmake"
fi
grep -q 'CMake 3.25 or later is needed; no cmake on the PATH' "$work/nocc.log" ||
  { cat "$work/nocc.log"; fail "the failed build does not name CMake"; }
echo "named: $(grep -m1 'CMake 3.25' "$work/nocc.log" | sed 's/^ *//')"

echo "> install with a build from source"
src="$work/src"
new_project "$src"
start="$(seconds)"
(cd "$src" && PACKSPAN_BUILD_FROM_SOURCE=1 npm_install "$tarball") >"$work/src.log" 2>&1 ||
  { cat "$work/src.log"; fail "the install that builds from source failed"; }
source_time="$(elapsed "$start")"
[ -e "$src/node_modules/packspan/build/packspan.node" ] || fail "no build/packspan.node after the build from source"
[ ! -e "$src/node_modules/packspan/build/core_tests" ] || fail "the dependency build made the C++ tests"
cp test/package/smoke.cjs "$src/"
(cd "$src" && node smoke.cjs)
echo "installed with a build from source in $source_time (prebuilt: $prebuilt_time)"
echo "test:package: ok"
