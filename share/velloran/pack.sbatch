#!/bin/sh
# A map pack on a Slurm cluster: each task of a job array builds one part.
#
#   sbatch --array=0-9 pack.sbatch [--name pk] [--seed 100] [--count 40] [--part-size 4]
#                                  [--prefix DIR] [-- SERVER-OPTION...]
#
# or the same settings in the environment: PACK_NAME, PACK_SEED, PACK_COUNT,
# PACK_PART_SIZE, VELLORAN_PREFIX (an argument wins). Task K builds levels
# K*part+1 to (K+1)*part of the pack; every task of a pack must be given the
# same name, seed, count and part size, a rerun of one part too
# (sbatch --array=3 pack.sbatch ...). Options after -- go to every server
# (--size 8 8 2, --fill 0.5, --tool-timeout 600, ...).
#
# Each task works in a folder of its own under $TMPDIR (removed at the end),
# on a copy of the programs and settings, so that the parts never wait for
# each other. Then it copies to the shared folders of the settings what the
# server wrote of each level (the map and .bsp into target_directory, the
# preview, layout, build log and play file into template_directory), each
# file whole, and sets aside as NAME.EXT.stale a file of a level's name there
# that this run did not write; last, the part's manifest goes to the folder
# sbatch was run from, whatever the outcome.
#
#SBATCH --job-name=pack
#SBATCH --cpus-per-task=1
#SBATCH --mem-per-cpu=400M
#SBATCH --time=02:00:00
set -u

# The programs: cmake --install writes its prefix here.
installed='@VELLORAN_PREFIX@'
prefix=${VELLORAN_PREFIX:-$installed}
name=${PACK_NAME:-pk}
seed=${PACK_SEED:-100}
count=${PACK_COUNT:-40}
part=${PACK_PART_SIZE:-4}

fail() {
  echo "pack.sbatch: $*" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --name | --seed | --count | --part-size | --prefix)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case $1 in
        --name) name=$2 ;;
        --seed) seed=$2 ;;
        --count) count=$2 ;;
        --part-size) part=$2 ;;
        --prefix) prefix=$2 ;;
      esac
      shift 2 ;;
    --) shift; break ;;
    *) fail "unknown argument \"$1\" (server options go after --)" ;;
  esac
done
whole() {
  case $2 in '' | *[!0-9]*) fail "$1 is \"$2\": it must be a whole number" ;; esac
}
whole "the seed (--seed, PACK_SEED)" "$seed"
whole "the count (--count, PACK_COUNT)" "$count"
whole "the part size (--part-size, PACK_PART_SIZE)" "$part"
[ "$count" -ge 1 ] && [ "$part" -ge 1 ] || fail "the count and the part size must be 1 or more"

task=${SLURM_ARRAY_TASK_ID:-0}
first=$((task * part + 1))
if [ "$first" -gt "$count" ]; then
  echo "pack.sbatch: task $task: the pack's $count levels are all in earlier tasks; nothing to build"
  exit 0
fi
last=$((first + part - 1))
[ "$last" -le "$count" ] || last=$count
submit=${SLURM_SUBMIT_DIR:-$(pwd)}

# The part's manifest, named as the server names it.
digits=${#count}
[ "$digits" -ge 2 ] || digits=2
if [ "$first" -eq 1 ] && [ "$last" -eq "$count" ]; then
  manifest=$name.csv
else
  manifest=$(printf "%s_%0${digits}d-%0${digits}d.csv" "$name" "$first" "$last")
fi

[ -x "$prefix/bin/server" ] && [ -x "$prefix/bin/client" ] ||
  fail "no velloran programs in $prefix/bin (give the folder they are installed in: --prefix DIR or VELLORAN_PREFIX)"
[ -f "$prefix/bin/Velloran.INI" ] ||
  fail "no settings $prefix/bin/Velloran.INI: run $prefix/bin/server -INIT and edit them"

# A value of [globals] in the settings, as written.
raw_setting() {
  KEY=$1 awk '
    /^[ \t]*\[/ { s = tolower($0); gsub(/[ \t]/, "", s); globals = (s == "[globals]"); next }
    globals {
      i = index($0, "="); if (i == 0) next
      k = substr($0, 1, i - 1); gsub(/^[ \t]+|[ \t]+$/, "", k)
      if (tolower(k) == tolower(ENVIRON["KEY"])) { v = substr($0, i + 1); gsub(/^[ \t]+|[ \t]+$/, "", v); print v; exit }
    }' "$prefix/bin/Velloran.INI"
}
# The same with a relative path made absolute from the folder of the
# settings, as the programs read it.
setting() {
  value=$(raw_setting "$1")
  case $value in
    '' | /*) printf '%s\n' "$value" ;;
    *) printf '%s\n' "$prefix/bin/$value" ;;
  esac
}
# Sets a key of [globals] in the copy of the settings.
set_setting() {
  KEY=$1 VALUE=$2 awk '
    /^[ \t]*\[/ { s = tolower($0); gsub(/[ \t]/, "", s); globals = (s == "[globals]") }
    globals && index($0, "=") {
      k = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", k)
      if (tolower(k) == tolower(ENVIRON["KEY"])) { print k "=" ENVIRON["VALUE"]; next }
    }
    { print }' "$work/bin/Velloran.INI" >"$work/bin/Velloran.INI.new" &&
    mv "$work/bin/Velloran.INI.new" "$work/bin/Velloran.INI"
}
maps=$(setting target_directory)
templates=$(setting template_directory)
[ -n "$maps" ] && [ -n "$templates" ] || fail "target_directory or template_directory is empty in $prefix/bin/Velloran.INI"
mkdir -p "$maps" "$templates" || fail "cannot make the shared folders $maps and $templates"
maps=$(cd "$maps" && pwd) && templates=$(cd "$templates" && pwd) || fail "cannot enter $maps or $templates"

work=$(mktemp -d "${TMPDIR:-/tmp}/velloran-pack-${SLURM_JOB_ID:-$$}.XXXXXX") ||
  fail "cannot make a work folder in ${TMPDIR:-/tmp}"
status=1
work_maps=$work/maps

# Copies a file into a shared folder whole: a copy beside it, then a rename.
publish() {
  cp "$1" "$2/.$3.part-${SLURM_JOB_ID:-$$}" && mv -f "$2/.$3.part-${SLURM_JOB_ID:-$$}" "$2/$3" || {
    rm -f "$2/.$3.part-${SLURM_JOB_ID:-$$}"
    echo "pack.sbatch: cannot copy $3 to $2" >&2
    return 1
  }
}
# An earlier manifest of the pack's name in the submit folder that covers
# levels of this part (or levels past the pack's end), as one of a pack with
# other part sizes does, is set aside, so that cat NAME_*.csv shows no row twice.
set_aside_overlapping() {
  for other in "$submit/$name.csv" "$submit/${name}"_*-*.csv; do
    [ -f "$other" ] && [ "${other##*/}" != "$manifest" ] || continue
    range=${other##*/}
    range=${range#"$name"}
    range=${range%.csv}
    if [ -z "$range" ]; then
      from=1 to=$count
    else
      range=${range#_}
      from=${range%-*} to=${range#*-}
      case $from$to in '' | *[!0-9]*) continue ;; esac
      from=$(expr "$from" + 0) to=$(expr "$to" + 0)
    fi
    if { [ "$from" -le "$last" ] && [ "$to" -ge "$first" ]; } || [ "$to" -gt "$count" ]; then
      mv -f "$other" "$other.stale" 2>/dev/null &&
        echo "pack.sbatch: moved the earlier manifest $other aside to ${other##*/}.stale: its levels are of another pack"
    fi
  done
}
# What the part made goes to the shared folders, then its manifest; the
# work folder goes.
collect() {
  trap '' EXIT HUP INT TERM
  ok=0
  if [ -f "$work/templates/$manifest" ]; then
    tail -n +2 "$work/templates/$manifest" | while IFS= read -r row; do
      level=${row%%,*}
      files=" ${row##*,} "
      for suffix in .map .bsp .pts _unreached.pts .mtf .log .svg .play; do
        case $suffix in .mtf | .log | .svg | .play) from=$work/templates to=$templates ;; *) from=$work_maps to=$maps ;; esac
        file=$level$suffix
        case $files in
          *" $file "*) publish "$from/$file" "$to" "$file" || echo failed >"$work/publish-failed" ;;
          *) if [ -f "$to/$file" ]; then
               mv -f "$to/$file" "$to/$file.stale" &&
                 echo "pack.sbatch: moved $to/$file aside to $file.stale: it is not of this run's $level"
             fi ;;
        esac
      done
    done
    [ -f "$work/publish-failed" ] && ok=1
    set_aside_overlapping
    publish "$work/templates/$manifest" "$submit" "$manifest" &&
      echo "pack.sbatch: task $task: the levels' files are in $maps and $templates, the manifest is $submit/$manifest" ||
      ok=1
  else
    echo "pack.sbatch: task $task wrote no manifest $manifest" >&2
    if [ -f "$submit/$manifest" ]; then
      mv -f "$submit/$manifest" "$submit/$manifest.stale" &&
        echo "pack.sbatch: moved the earlier $submit/$manifest aside to $manifest.stale" >&2
    fi
    ok=1
  fi
  rm -rf "$work"
  [ "$status" -eq 0 ] && status=$ok
  exit "$status"
}
trap collect EXIT
trap 'status=129; exit' HUP
trap 'status=130; exit' INT
trap 'status=143; exit' TERM

# The compile tools find the game's palette and textures from the map's
# folder (MOD/maps/../pics, ...): the work folder's maps lie in a game
# folder whose other entries are the shared game folder's.
if [ "$(basename "$maps")" = maps ]; then
  shared_mod=$(dirname "$maps")
  mod=$(basename "$shared_mod")
  work_maps=$work/game/$mod/maps
  mkdir -p "$work_maps" || exit
  for entry in "$shared_mod"/* "$(dirname "$shared_mod")"/*; do
    [ -e "$entry" ] || continue
    case $entry in
      "$shared_mod" | "$shared_mod/maps") ;;
      "$shared_mod"/*) ln -s "$entry" "$work/game/$mod/" ;;
      *) ln -s "$entry" "$work/game/" ;;
    esac
  done
fi
mkdir -p "$work/bin" "$work/templates" "$work_maps" &&
  cp "$prefix/bin/server" "$prefix/bin/client" "$prefix/bin/Velloran.INI" "$work/bin/" || exit
set_setting template_directory "$work/templates/" &&
  set_setting target_directory "$work_maps/" &&
  set_setting client_path "$work/bin/client" &&
  set_setting source_directory "$(setting source_directory)" || exit
# A compile tool named relative to the settings is named from their folder
# (the program quoted, so that blanks in the folder's path are kept).
for key in quake_ii_qbsp quake_ii_vis quake_ii_light quake_i_qbsp quake_i_light quake_i_vis; do
  tool=$(raw_setting "$key")
  case $tool in
    '' | /* | '"'*) ;;
    *) set_setting "$key" "\"$prefix/bin/${tool%% *}\"${tool#"${tool%% *}"}" || exit ;;
  esac
done

echo "pack.sbatch: task $task: levels $first to $last of $count of pack $name (seed $seed) on $(hostname)"
"$work/bin/server" --name "$name" --seed "$seed" --count $((last - first + 1)) --first "$first" \
  --pack-size "$count" "$@"
status=$?
exit "$status"
