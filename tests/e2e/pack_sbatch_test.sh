#!/bin/sh
# The shipped job-array script on a real one-node Slurm cluster, started for
# the test and stopped after: a pack of 3 parts x 2 levels, a rerun of one
# part after a change of the settings, and a part whose level fails. The
# programs are installed into a game folder whose path has a blank, as a
# user would. Skipped (status 77) where Slurm cannot run.
# usage: pack_sbatch_test.sh SOURCE_DIR BINARY_DIR
set -u
src=$1 bin=$2
case $(uname -s) in Linux) ;; *) echo "SKIP: the cluster test runs on Linux"; exit 77 ;; esac
t=$(mktemp -d "${TMPDIR:-/tmp}/velloran-slurm-XXXXXX") || exit 1
. "$src/tests/e2e/local_slurm.sh"
cleanup() { slurm_stop; rm -rf "$t"; }
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
slurm_start "$t/slurm" >"$t/start.txt" 2>&1
started=$?
if [ $started -eq 2 ]; then
  echo "SKIP: no Slurm cluster can run here: $(cat "$t/start.txt")"
  echo "(Debian: apt-get install -y slurm-wlm munge)"
  exit 77
fi
[ $started -eq 0 ] || { cat "$t/start.txt"; exit 1; }

game="$t/my games/quake2"
prefix="$game/tools/velloran"
maps="$game/baseq2/maps"
templates="$prefix/maps/templates"
submit="$t/submit"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$game/baseq2/pics" "$submit" "$t/tools" "$t/tmp"
cmake --install "$bin" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
"$prefix/bin/server" -INIT >/dev/null || { echo "server -INIT failed"; exit 1; }
ini="$prefix/bin/Velloran.INI"

# The compile steps: the real compiler's BSP and visibility steps when this
# run has it, else stand-ins; the light step a stand-in that, as the
# compiler's, needs the game's palette beside the map's folder, and that
# fails for the levels listed in $t/fail.
echo palette >"$game/baseq2/pics/colormap.pcx"
: >"$t/fail"
: >"$t/meet"
if [ -n "${VELLORAN_Q2TOOL:-}" ] && [ -x "$VELLORAN_Q2TOOL" ]; then
  qbsp="$VELLORAN_Q2TOOL -bsp" qvis="$VELLORAN_Q2TOOL -vis"
else
  printf '#!/bin/sh\necho bsp >"${1%%.map}.bsp"\n' >"$t/tools/bsp"
  printf '#!/bin/sh\necho vis >>"$1"\n' >"$t/tools/vis"
  chmod +x "$t/tools/bsp" "$t/tools/vis"
  qbsp=$t/tools/bsp qvis=$t/tools/vis
fi
# The levels listed in $t/meet wait in the light step (up to 60 s) until all
# of them are there: tasks that run one after another write $t/alone.
cat >"$t/tools/light" <<EOF
#!/bin/sh
[ -f ../pics/colormap.pcx ] || { echo "unable to load pics/colormap.pcx"; exit 1; }
grep -qx "\$1" "$t/fail" && { echo "light: \$1 fails"; exit 1; }
if grep -qx "\$1" "$t/meet"; then
  touch "$t/met.\$1"
  i=0
  while [ "\$(ls "$t" | grep -c '^met\.')" -lt "\$(wc -l <"$t/meet")" ]; do
    i=\$((i + 1))
    [ \$i -le 300 ] || { echo "\$1" >>"$t/alone"; break; }
    sleep 0.2
  done
fi
echo lit >>"\$1.bsp"
EOF
chmod +x "$t/tools/light"
sed -i -e "s|^quake_ii_qbsp=.*|quake_ii_qbsp=$qbsp|" -e "s|^quake_ii_vis=.*|quake_ii_vis=$qvis|" \
       -e "s|^quake_ii_light=.*|quake_ii_light=\"$t/tools/light\"|" "$ini"

script="$prefix/share/velloran/pack.sbatch"
[ -f "$script" ] || { echo "FAIL: cmake --install put no $script"; exit 1; }
# Submits the installed script unchanged from the submit folder with the
# array option $1 and the script's arguments after it, and waits; the status
# is the highest of the tasks'.
submit() {
  array=$1
  shift
  (cd "$submit" &&
    TMPDIR="$t/tmp" timeout 600 sbatch --wait --quiet "$array" -o "$t/task-%A_%a.out" "$script" "$@")
}
row() { grep "^$1," "$submit/$2"; }
result() { row "$1" "$2" | cut -d, -f8; }
grid() { row "$1" "$2" | cut -d, -f3; }
same() { cmp -s "$1" "$2"; }

# An earlier pack left its files: an old .bsp, and manifests with ok rows,
# one of the same part, others of a pack in parts of 3 and of 9 levels.
echo "an earlier pack's pk06" >"$maps/pk06.bsp"
for m in pk_03-04 pk_01-03 pk_07-09; do
  printf 'name,seed,grid,fill,modules,monsters,items,compile result,files\npk03,1,9x9x1,0.5,1,0,0,ok,pk03.map\n' \
    >"$submit/$m.csv"
done

# The pack: 3 parts of 2 levels, the parts at once on the 4 CPUs and 2 GB of
# the node, each asking for one CPU and its memory.
printf 'pk01\npk03\npk05\n' >"$t/meet"
submit --array=0-2 --count 6 --part-size 2 --seed 11 || { fail "the pack's tasks failed"; cat "$t"/task-*.out; }
for m in pk_01-02.csv pk_03-04.csv pk_05-06.csv; do
  [ -f "$submit/$m" ] || fail "no manifest $m in the submit folder"
done
for n in 1 2 3 4 5 6; do
  level=pk0$n m=$(printf 'pk_%02d-%02d.csv' $(((n + 1) / 2 * 2 - 1)) $(((n + 1) / 2 * 2)))
  [ "$(result $level $m)" = ok ] || fail "$level is not ok in $m: $(row $level $m)"
  [ "$(grid $level $m)" = 4x4x2 ] || fail "$level: grid $(grid $level $m)"
  for f in "$maps/$level.map" "$maps/$level.bsp" "$templates/$level.svg" "$templates/$level.mtf" \
           "$templates/$level.play"; do
    [ -f "$f" ] || fail "$level: no ${f##*/} in the shared folders"
  done
  [ "$(tail -c 4 "$maps/$level.bsp")" = lit ] || fail "$level.bsp is not lit"
done
[ "$(tail -n +2 "$submit/pk_03-04.csv" | wc -l)" -eq 2 ] || fail "pk_03-04.csv keeps rows of the earlier pack"
cat "$submit"/pk_*.csv | grep -q 9x9x1 && fail "the manifests keep rows of the earlier pack: $(ls "$submit")"
[ -f "$submit/pk_01-03.csv.stale" ] && [ -f "$submit/pk_07-09.csv.stale" ] ||
  fail "the earlier pack's manifests were not set aside: $(ls "$submit")"
grep -q '"map" "pk04"' "$maps/pk03.map" || fail "pk03's exit does not lead to pk04"
grep -q '"map" "pk01"' "$maps/pk06.map" || fail "pk06's exit does not lead back to pk01"
ls "$t/tmp" | grep -q velloran-pack && fail "a work folder was left in TMPDIR: $(ls "$t/tmp")"
ls "$maps" | grep -q stale && fail "something was set aside after a clean pack: $(ls "$maps")"
[ -f "$t/alone" ] && fail "the parts ran one after another, not at once: $(cat "$t/alone")"
: >"$t/meet"
mkdir "$t/before" && cp "$maps"/* "$templates"/* "$submit"/*.csv "$t/before/"

# A rerun of part 2 after a change of the grid: its levels and rows change,
# and nothing of the other parts.
sed -i -e 's/^x=4$/x=5/' "$ini"
submit --array=1 --count 6 --part-size 2 --seed 11 || { fail "the rerun failed"; cat "$t"/task-*.out; }
for level in pk03 pk04; do
  [ "$(grid $level pk_03-04.csv)" = 5x4x2 ] || fail "the rerun's $level: grid $(grid $level pk_03-04.csv), not 5x4x2"
  same "$maps/$level.map" "$t/before/$level.map" && fail "the rerun left $level.map as it was"
done
for f in pk01.map pk02.bsp pk05.map pk06.bsp pk01.svg pk06.mtf pk_01-02.csv pk_05-06.csv; do
  case $f in *.csv) d=$submit ;; *.map | *.bsp) d=$maps ;; *) d=$templates ;; esac
  same "$d/$f" "$t/before/$f" || fail "the rerun of part 2 changed $f"
done
sed -i -e 's/^x=5$/x=4/' "$ini"

# A part whose level fails: pk06's light step. Its unlit .bsp and the earlier
# one go aside; the manifest still comes back, naming the outcome.
echo pk06 >"$t/fail"
submit --array=2 --count 6 --part-size 2 --seed 11 && fail "a part with a failed level ended with status 0"
[ "$(result pk05 pk_05-06.csv)" = ok ] || fail "pk05: $(row pk05 pk_05-06.csv)"
[ "$(result pk06 pk_05-06.csv)" = failed ] || fail "pk06: $(row pk06 pk_05-06.csv)"
row pk06 pk_05-06.csv | grep -q 'pk06\.bsp' && fail "the manifest lists pk06.bsp"
[ -f "$maps/pk06.bsp" ] && fail "pk06.bsp is in the maps folder though the level failed"
same "$maps/pk06.bsp.stale" "$t/before/pk06.bsp" || fail "the earlier pk06.bsp was not set aside"
same "$maps/pk05.map" "$t/before/pk05.map" || fail "pk05.map is not the same level again"
ls "$t/tmp" | grep -q velloran-pack && fail "a failed task left its work folder: $(ls "$t/tmp")"

# The README shows the script as shipped.
awk '/^    #!\/bin\/sh$/ && !done { on = 1 } on && /^[^ ]/ && !/^$/ { on = 0; done = 1 }
     on { sub(/^    /, ""); print }' "$src/README.md" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$t/readme.sbatch"
cmp -s "$t/readme.sbatch" "$src/share/velloran/pack.sbatch" ||
  fail "the README's cluster section differs from share/velloran/pack.sbatch: $(diff "$t/readme.sbatch" "$src/share/velloran/pack.sbatch" | head -5)"

[ $failures -eq 0 ] || { echo "$failures failures; the tasks printed:"; tail -n 20 "$t"/task-*.out; exit 1; }
echo "the pack script passed on a one-node Slurm cluster"
exit 0
