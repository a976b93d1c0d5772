#!/bin/sh
# make bench: measures the peak memory of one 128 x 128 x 2 growth and of one
# assembly of such a layout with /usr/bin/time -v, then runs every benchmark
# and prints their one table, the peaks beside the 128 x 128 x 2 rows.
# Usage: run.sh BUILD_DIR [benchmark option...]
set -e
build="$1"
shift
program="$build/bench/velloran_bench"
report=$(mktemp)
trap 'rm -f "$report"' EXIT

# The maximum resident set size of one run, in KiB.
peak() {
  if ! /usr/bin/time -v -o "$report" "$program" --peak "$1" >/dev/null; then
    echo "error: the $1 run for the peak memory failed" >&2
    exit 1
  fi
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): *//p' "$report"
}

growth=$(peak growth)
assembly=$(peak assembly)
"$program" --peak_growth_kib="$growth" --peak_assembly_kib="$assembly" "$@"
cat <<'TEXT'

growth:   LayoutGenerator::Start and GrowLayout on maps/S2, fill 0.6, seeds 1 to 8 in turn; Time
          is one run; per_placed the time per placed module (discarded passes included),
          modules those of the finished layout, passes the passes needed.
assembly: MapAssembler::Assemble (both passes and the indentation) of the layout of seed 1;
          indent: MapIndenter::Indent alone on the map of a 128 x 128 x 2 layout. MB_per_s is
          map bytes written a second, copy_MB_per_s that of a plain copy of as many bytes from
          the same files, vs_copy their ratio.
leak_check: reading a map and its leak check (tree of the brushes, portals, flood from outside):
          the map of the 16 x 16 x 2 layout of seed 1, and a hand-made map of 20 x 20 rooms with
          doorways, pillars and ramps (_thin: one more brush, half a unit thick); brushes, leaves
          and portals of the tree; peak_MiB and process_ms of one "foundry check-map" run.
compiler_bsp: the real compiler's BSP step (VELLORAN_Q2TOOL -bsp) on the same maps, as a
          process; skipped without VELLORAN_Q2TOOL.
walk_check: reading sample.map of the 16 x 16 x 2 layout of seed 1 (the map of
          leak_check/bundled_16x16x2), its walk from the player start with a probe in every
          placed cell, and the tally by module.
peak_MiB: maximum resident set size of one such run (/usr/bin/time -v); the assembly's
          includes the growth and the template file before it.
TEXT
