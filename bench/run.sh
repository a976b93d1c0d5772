#!/bin/sh
# make bench: measures the peak memory of one 128 x 128 x 2 growth and of one
# assembly of such a layout with /usr/bin/time -v, and that of the preview of
# a 512 x 512 x 1 layout from inside, then runs every benchmark and prints
# their one table, the peaks beside the 128 x 128 x 2 rows and after the table.
# Usage: run.sh BUILD_DIR [benchmark option...]
set -e
build="$1"
shift
program="$build/bench/velloran_bench"

# The real compiler and the tiling peer, built once from shared/ext beside
# the repository when it is there and they are not named already; without
# them their rows say how to add them.
for ext in "${VELLORAN_EXT:-}" ../shared/ext "$(dirname "$0")/../../shared/ext"; do
  [ -n "$ext" ] && [ -f "$ext/build-q2tool.sh" ] || continue
  if [ -z "${VELLORAN_Q2TOOL:-}" ]; then
    VELLORAN_Q2TOOL=$(bash "$ext/build-q2tool.sh" 2>/dev/null) && export VELLORAN_Q2TOOL
  fi
  if [ -z "${VELLORAN_WFC_PEER:-}" ] && [ -f "$ext/build-wfc-peer.sh" ]; then
    VELLORAN_WFC_PEER=$(bash "$ext/build-wfc-peer.sh" 2>/dev/null) && export VELLORAN_WFC_PEER
  fi
  break
done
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
# The preview measures its own peak (above the grown layout) from inside.
if ! preview=$("$program" --peak preview); then
  echo "error: the preview run for the peak memory failed" >&2
  exit 1
fi
"$program" --peak_growth_kib="$growth" --peak_assembly_kib="$assembly" "$@"
echo "$preview" | awk '{ printf "\npreview_peak/512x512x1: %.2f MiB above the grown layout (%d modules; sample.svg %.1f MB)\n", $1 / 1024, $3, $2 / 1e6 }'
cat <<'TEXT'

growth:   LayoutGenerator::Start and GrowLayout on maps/S2, fill 0.6, seeds 1 to 8 in turn; Time
          is one run; per_placed the time per placed module (discarded passes included),
          modules those of the finished layout, passes the passes needed.
assembly: MapAssembler::Assemble (both passes and the indentation) of the layout of seed 1.
          MB_per_s is
          map bytes written a second, copy_MB_per_s that of a plain copy of as many bytes from
          the same files, vs_copy their ratio.
leak_check: reading a map and its leak check (tree of the brushes, portals, flood from outside):
          the map of the 16 x 16 x 2 layout of seed 1, and a hand-made map of 20 x 20 rooms with
          doorways, pillars and ramps (_thin: one more brush, half a unit thick); brushes, leaves
          and portals of the tree; peak_MiB and process_ms of one "foundry check-map" run.
process_server: the server's whole run up to the client (a no-op client, no compile tools)
          on seeds 1 to 4, beside the tiling peer (VELLORAN_WFC_PEER, wfc_openings N SEED) on the
          same grid, interleaved; vs_peer the ratio of the medians (goal: 1 or less at 32 x 32 x 1,
          0.02 at 256 x 256 x 1, 2 at 3 x 3 x 1). The _layout rows grow on a copy of the bundled
          foundry with 16-unit cells and bare prefab maps: the bundled pieces reach the compiler's
          light and brush limits at about 500 cells, where the server refuses the level. Each
          row's runs after its first take the pieces' figures and walks from the records file
          (velloran-pieces.cache) the first wrote, as a user's runs after the first do;
          3x3x1_first_run removes it before each run.
process_client: the client's whole run on the 32 x 32 x 2 layout of seed 1 beside cp of its map
          (the pieces' walks from the records file after the first run);
          vs_cp the client's throughput as a share of cp's (goal: 0.5 or more).
process_checks: foundry check-map plus check-walk of the 16 x 16 x 2 level of seed 1 beside the
          compiler's BSP step on it; vs_compiler their ratio (goal: 0.25 or less).
compiler_bsp: the real compiler's BSP step (VELLORAN_Q2TOOL -bsp) on the same maps, as a
          process; skipped without VELLORAN_Q2TOOL.
walk_check: reading sample.map of the 16 x 16 x 2 layout of seed 1 (the map of
          leak_check/bundled_16x16x2), its walk from the player start with a probe in every
          placed cell, and the tally by module.
server_run: LayoutGenerator::Start, the growth and the template file with its build log and
          preview (sample.mtf, sample.log, sample.svg), as the server does before the client,
          seeds 1 to 4 in turn; per_module is the time per module of the finished layout,
          per_placed per placement (discarded passes included), svg_MB the preview's size.
preview:  LayoutPreview::Write alone on the layout of seed 1; per_module the time per module.
preview_peak: the rise of the resident set while the preview of a grown 512 x 512 x 1 layout
          is written (the peak reset before it through /proc/self/clear_refs).
peak_MiB: maximum resident set size of one such run (/usr/bin/time -v); the assembly's
          includes the growth and the template file before it.
TEXT
