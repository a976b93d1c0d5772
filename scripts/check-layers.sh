#!/bin/sh
# Fails when a source file includes across a line the layers must not cross:
#   platform    includes nothing of velloran but itself
#   foundation  no server, client, tools, checks
#   mapfile     no server, client, tools, checks
#   checks      no server, client, tools
#   gameplay    no server, client, tools
#   server      no client, tools
#   client      no server, tools
#   and no operating-system header outside platform/ in the programs' code.
# usage: check-layers.sh [ROOT]   (default: the repository this script is in)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0

# forbid DIR PATTERN WHY: every include line under DIR matching PATTERN is a fault.
forbid() {
    dir=$1 pattern=$2 why=$3
    [ -d "$root/$dir" ] || return 0
    found=$(cd "$root" && grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" \
        --include='*.h' --include='*.cpp' "$dir")
    if [ -n "$found" ]; then
        printf '%s\n' "$found" | while IFS= read -r line; do
            echo "$line: $why" >&2
        done
        status=1
    fi
}

velloran='foundation|mapfile|checks|server|client|tools|gameplay'
forbid platform "($velloran)/" "platform includes nothing of velloran"
forbid foundation "(server|client|tools|checks|mapfile|gameplay)/" "foundation is below every other part"
forbid mapfile "(server|client|tools|checks|gameplay)/" "the map library is below the programs and the checks"
forbid checks "(server|client|tools)/" "the checks are below the programs"
forbid gameplay "(server|client|tools)/" "the gameplay stage is below the programs"
forbid server "(client|tools)/" "the server includes neither the client nor the tools"
forbid client "(server|tools)/" "the client includes neither the server nor the tools"
os='unistd\.h|strings\.h|windows\.h|sys/|dirent\.h'
for dir in foundation mapfile checks gameplay server client tools; do
    forbid "$dir" "$os" "operating-system headers belong in platform/"
done
exit $status
