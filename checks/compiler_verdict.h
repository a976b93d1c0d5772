#pragma once
// The real compiler's verdict on a map: its BSP step run on a copy of the map
// in a scratch folder, judged by what it leaves there. The compiler writes a
// .bsp only when the map is sealed; on a leak it writes the trail (.pts) and
// no .bsp, and it may still exit 0. Its own output passes through to ours.
#include <string>

#include "foundation/status.h"

class CompilerVerdict {
   public:
    bool ran = false;  // the compiler started
    int exit_status = -1;
    bool built = false;   // it wrote the .bsp: sealed for the compiler
    bool leaked = false;  // it wrote a trail

    virtual ~CompilerVerdict() = default;

    // Runs "command MAP" (command may carry arguments; a bare q2tool gets
    // -bsp) on a copy of the map file. Fails, saying why, when the copy or
    // the start failed.
    Status Run(const std::string& command, const std::string& map_path);

    // "sealed", "leaks", or "no .bsp (exit N)" for the other failures.
    std::string Text() const;
};
