#!/bin/sh
# The layering check passes on the tree and fails on each planted forbidden include.
set -u
src=$1
check="$src/scripts/check-layers.sh"
sh "$check" "$src" || { echo "the tree itself breaks a layer"; exit 1; }
fails=0
plant() {  # plant FILE LINE: a copy of the tree with LINE added to FILE must fail
    t=$(mktemp -d)
    for d in platform foundation mapfile checks gameplay server client tools; do
        [ -d "$src/$d" ] && cp -r "$src/$d" "$t/"
    done
    mkdir -p "$t/$(dirname "$1")"; echo "$2" >> "$t/$1"
    if sh "$check" "$t" 2>/dev/null; then echo "not caught: $2 in $1"; fails=1; fi
    rm -rf "$t"
}
plant server/server_app.cpp '#include "tools/foundry/foundry_tool.h"'
plant server/server_app.cpp '#include "client/map_assembler.h"'
plant client/client_app.cpp '#include "server/layout_generator.h"'
plant foundation/settings.cpp '#include "checks/leak_checker.h"'
plant foundation/settings.cpp '#include "server/server_app.h"'
plant platform/files.h '#include "foundation/settings.h"'
plant checks/leak_checker.cpp '#include "tools/foundry/foundry_tool.h"'
plant client/map_assembler.cpp '#include <unistd.h>'
plant tools/foundry/foundry_checker.cpp '#include <strings.h>'
plant server/server_app.cpp '#include <sys/stat.h>'
plant mapfile/map_geometry.cpp '#include <windows.h>'
plant checks/leak_checker.cpp '  #  include <dirent.h>'
plant gameplay/gameplay_planner.cpp '#include "client/map_assembler.h"'
exit $fails
