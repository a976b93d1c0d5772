#!/bin/sh
# The layering check passes on the tree and fails on each planted forbidden include.
set -u
src=$1
check="$src/scripts/check-layers.sh"
sh "$check" "$src" || { echo "the tree itself breaks a layer"; exit 1; }
fails=0
plant() {  # plant FILE LINE: a copy of the tree with LINE added to FILE must fail
    t=$(mktemp -d)
    for d in platform foundation growth mapfile checks gameplay server client tools; do
        [ -d "$src/$d" ] && cp -r "$src/$d" "$t/"
    done
    mkdir -p "$t/$(dirname "$1")"; echo "$2" >> "$t/$1"
    if sh "$check" "$t" 2>/dev/null; then echo "not caught: $2 in $1"; fails=1; fi
    rm -rf "$t"
}
plant server/server_app.cpp '#include "tools/foundry/foundry_tool.h"'
plant server/server_app.cpp '#include "client/map_assembler.h"'
plant client/client_app.cpp '#include "server/level_builder.h"'
plant foundation/config.cpp '#include "checks/leak_checker.h"'
plant foundation/config.cpp '#include "server/server_app.h"'
plant foundation/config.cpp '#include "growth/template.h"'
plant growth/layout_generator.cpp '#include "mapfile/map_geometry.h"'
plant growth/layout_generator.cpp '#include "server/level_builder.h"'
plant tools/foundry/foundry_tool.cpp '#include "server/level_builder.h"'
plant tools/foundry/foundry_tool.cpp '#include "client/map_assembler.h"'
plant platform/files.h '#include "foundation/config.h"'
plant checks/leak_checker.cpp '#include "tools/foundry/foundry_tool.h"'
plant client/map_assembler.cpp '#include <unistd.h>'
plant tools/foundry/foundry_checker.cpp '#include <strings.h>'
plant server/server_app.cpp '#include <sys/stat.h>'
plant mapfile/map_geometry.cpp '#include <windows.h>'
plant checks/leak_checker.cpp '  #  include <dirent.h>'
plant gameplay/gameplay_planner.cpp '#include "client/map_assembler.h"'
# Link lines: a library that links across a line is caught like an include.
plant tools/foundry/CMakeLists.txt 'target_link_libraries(foundry_core PUBLIC server_core)'
plant growth/CMakeLists.txt 'target_link_libraries(growth PUBLIC checks)'
plant client/CMakeLists.txt 'target_link_libraries(velloran_client PRIVATE foundation server_core)'
exit $fails
