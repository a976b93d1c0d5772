#!/bin/sh
# make demo makes the settings on its first call only: a later call keeps
# what the user edited and sets the tools it is given, word for word, however
# often it runs. Runs the demo's second half on a copy of the built programs
# in a game folder whose path has a blank, so the build itself is left alone.
# usage: demo_test.sh SOURCE_DIR BINARY_DIR
set -u
src=$1 bin=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
root="$t/Quake 2"
prefix="$root/tools/velloran"
mkdir -p "$prefix/bin" "$prefix/maps" "$root/tools/my tools" || exit 1
cp "$bin/server/server" "$bin/client/client" "$prefix/bin/" || exit 1
cp -r "$src/maps/S2" "$prefix/maps/" || exit 1
# A stand-in BSP step in a folder with a blank: it notes its arguments and
# writes the .bsp of the .map it is given.
tool="$root/tools/my tools/q2tool"
cat >"$tool" <<'TOOL'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/calls"
for a; do :; done
echo bsp >"${a%.map}.bsp"
TOOL
chmod +x "$tool"
demo() { make -s -C "$src" demo-run DEMO_ROOT="$root" SERVER_ARGS='--seed 1' "$@" >"$t/out" 2>&1; }
fail() { cat "$t/out"; echo "$1"; exit 1; }
ini="$prefix/bin/Velloran.INI"
qbsp="\"$tool\" -bsp"

demo QBSP="$qbsp" || fail "the first make demo failed"
grep -q "^Wrote the settings $ini\$" "$t/out" || fail "the first make demo did not say it made the settings"
grep -q 'Program terminating' "$t/out" && fail "the first make demo says the program terminates"
grep -qxF "quake_ii_qbsp=$qbsp" "$ini" || fail "QBSP was not written as given"
grep -q '^quake_ii_vis=$' "$ini" || fail "the first make demo kept a QVIS that was not given"
for line in "The level:.*/baseq2/maps/sample.map" "The layout:.*/sample.mtf"; do
  grep -q "$line" "$t/out" || fail "make demo does not print $line"
done

sed -i -e 's/^x=4$/x=5/' "$ini"
demo QBSP="$qbsp" || fail "a second make demo with a quoted tool path failed"
grep -q '^x=5$' "$ini" || fail "a second make demo reset x"
grep -qxF "quake_ii_qbsp=$qbsp" "$ini" || fail "the second make demo changed QBSP"
grep -q 'Keeping the settings' "$t/out" || fail "no word that the settings are kept"
grep -q 'Initialization complete' "$t/out" && fail "the second make demo initialised again"
[ "$(grep -c -- '-bsp sample.map' "$root/tools/my tools/calls")" = 2 ] ||
  fail "the BSP step did not run on both make demo calls"

# Characters the settings file keeps as they are, but a sed script would not.
sed -i -e 's|^quake_ii_vis=.*|quake_ii_vis=/my/vis|' "$ini"
demo QRAD="/my/a|b&c'd" || true
grep -q '^quake_ii_vis=/my/vis$' "$ini" || fail "a make demo reset quake_ii_vis"
grep -qxF "quake_ii_light=/my/a|b&c'd" "$ini" || fail "QRAD with | & ' was not written as given"
exit 0
