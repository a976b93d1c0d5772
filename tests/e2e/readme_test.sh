#!/bin/sh
# The README and the programs agree: every compiler mode its tool examples
# give is one the compiler lists, the install build keeps out of make test's
# folder, and its table of make demo's files is what make demo prints.
# usage: readme_test.sh SOURCE_DIR  (VELLORAN_Q2TOOL: the compiler, to read its modes)
set -u
src=$1
readme="$src/README.md"
status=0
fail() { echo "$1"; status=1; }

# The modes given to q2tool in the examples (a word after q2tool or after its quoted path).
modes=$(grep -o 'q2tool"\{0,1\} -[a-z]*' "$readme" | sed 's/.* //' | sort -u)
[ -n "$modes" ] || fail "the README gives q2tool no mode"
if [ -n "${VELLORAN_Q2TOOL:-}" ]; then
  listed=$("$VELLORAN_Q2TOOL" 2>&1 | grep -o '^-[a-z]*' | sort -u)
  for m in $modes; do
    echo "$listed" | grep -qx -- "$m" || fail "the README gives q2tool $m, a mode it does not list: $(echo $listed)"
  done
fi

# The install commands build in a folder of their own, never make test's build/.
grep -q -- '-B build ' "$readme" && fail "the README's install commands configure build/, make test's folder"
grep -q -- '-B build-release .*-DVELLORAN_TESTS=OFF' "$readme" ||
  fail "the README's install commands do not build the programs alone in build-release/"

# make demo's closing lines name exactly the files of the README's table.
printed=$(make -s -n -C "$src" demo-run DEMO_ROOT=out/quake2 | grep -o 'The [a-z ]*: *[^ "]*' |
          sed 's|.*/||' | sort)
table=$(awk '/^`make demo` prints where everything went/ { on = 1; next }
             on && /^\|/ { print; next } on && /^[^|]/ && seen { exit } on { seen = 1 }' "$readme" |
        grep -o '^| `[^`]*`' | sed 's|.*/||; s|`||g' | sort)
[ -n "$table" ] || fail "the README's table of make demo's files was not found"
[ "$printed" = "$table" ] || fail "make demo prints $(echo $printed), the README's table lists $(echo $table)"
exit $status
