#!/bin/sh
# make demo makes the settings on its first call only: a later call keeps
# what the user edited. Runs the demo's second half on a copy of the built
# programs, so the build itself is left alone.
# usage: demo_test.sh SOURCE_DIR BINARY_DIR
set -u
src=$1 bin=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
prefix="$t/quake2/tools/velloran"
mkdir -p "$prefix/bin" "$prefix/maps"
cp "$bin/server/server" "$bin/client/client" "$prefix/bin/" || exit 1
cp -r "$src/maps/S2" "$prefix/maps/" || exit 1
demo() { make -s -C "$src" demo-run DEMO_ROOT="$t/quake2" SERVER_ARGS='--seed 1' "$@" >"$t/out" 2>&1; }
ini="$prefix/bin/Velloran.INI"
demo || { cat "$t/out"; echo "the first make demo failed"; exit 1; }
grep -q 'Initialization complete' "$t/out" || { cat "$t/out"; echo "the first make demo made no settings"; exit 1; }
sed -i -e 's/^x=4$/x=5/' -e 's|^quake_ii_vis=.*|quake_ii_vis=/my/vis|' "$ini"
demo QBSP=/my/qbsp || true
grep -q '^x=5$' "$ini" || { cat "$t/out"; echo "a second make demo reset x"; exit 1; }
grep -q '^quake_ii_vis=/my/vis$' "$ini" || { echo "a second make demo reset quake_ii_vis"; exit 1; }
grep -q '^quake_ii_qbsp=/my/qbsp$' "$ini" || { echo "QBSP= was not set"; exit 1; }
grep -q 'Keeping the settings' "$t/out" || { cat "$t/out"; echo "no word that the settings are kept"; exit 1; }
grep -q 'Initialization complete' "$t/out" && { echo "the second make demo initialised again"; exit 1; }
exit 0
