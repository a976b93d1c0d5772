#!/bin/sh
# Fails when a source file includes across a line the layers must not cross,
# or a library's CMake link line names a library across it:
#   platform    includes nothing of velloran but itself
#   foundation  platform only
#   growth      foundation and platform only
#   mapfile     foundation and platform only
#   checks      no gameplay, server, client, tools
#   gameplay    no server, client, tools
#   server      no client, tools
#   client      no server, tools
#   tools       no server, client
#   and no operating-system header outside platform/ in the programs' code.
# usage: check-layers.sh [ROOT]   (default: the repository this script is in)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0

# report LINES WHY: every line is a fault.
report() {
    [ -n "$1" ] || return 0
    printf '%s\n' "$1" | while IFS= read -r line; do
        echo "$line: $2" >&2
    done
    status=1
}

# forbid DIR PATTERN WHY: every include line under DIR matching PATTERN is a fault.
forbid() {
    dir=$1 pattern=$2 why=$3
    [ -d "$root/$dir" ] || return 0
    report "$(cd "$root" && grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" \
        --include='*.h' --include='*.cpp' "$dir")" "$why"
}

# The folder each library of the programs is built from.
folder_libraries() {
    case $1 in
        platform) echo platform ;;
        foundation) echo foundation ;;
        growth) echo growth ;;
        mapfile) echo mapfile ;;
        checks) echo checks ;;
        gameplay) echo gameplay ;;
        server) echo server_core ;;
        client) echo velloran_client ;;
        tools) echo 'foundry_core|s2_generator' ;;
    esac
}

# forbid_link DIR "FOLDER..." WHY: a link line in DIR's CMakeLists.txt that
# names a library of one of the folders is a fault.
forbid_link() {
    dir=$1 folders=$2 why=$3
    libraries=
    for f in $folders; do libraries="$libraries${libraries:+|}$(folder_libraries "$f")"; done
    [ -d "$root/$dir" ] || return 0
    report "$(cd "$root" && find "$dir" -name CMakeLists.txt -exec grep -nHE \
        "target_link_libraries\(.*[[:space:]]($libraries)([[:space:])]|$)" {} +)" "$why"
}

# rule DIR "FOLDER..." WHY: DIR neither includes nor links the folders.
rule() {
    pattern=$(echo "$2" | sed 's/ /|/g')
    forbid "$1" "($pattern)/" "$3"
    forbid_link "$1" "$2" "$3"
}

rule platform "foundation growth mapfile checks gameplay server client tools" \
    "platform includes nothing of velloran"
rule foundation "growth mapfile checks gameplay server client tools" \
    "foundation is below every other part"
rule growth "mapfile checks gameplay server client tools" \
    "growth stands on the foundation alone"
rule mapfile "growth checks gameplay server client tools" \
    "the map library stands on the foundation alone"
rule checks "gameplay server client tools" "the checks are below the gameplay stage and the programs"
rule gameplay "server client tools" "the gameplay stage is below the programs"
rule server "client tools" "the server includes neither the client nor the tools"
rule client "server tools" "the client includes neither the server nor the tools"
rule tools "server client" "the tools include neither the server nor the client"
os='unistd\.h|strings\.h|windows\.h|sys/|dirent\.h'
for dir in foundation growth mapfile checks gameplay server client tools; do
    forbid "$dir" "$os" "operating-system headers belong in platform/"
done
exit $status
