#pragma once
// The build log beside the template file: which prefab map files the layout
// uses, sorted byte-wise, one per line after a header line. A piece that
// turns says after its name how it was placed: "corner.map (as drawn,
// turned 90)".
#include <string>
#include <vector>

#include "foundation/cell.h"
#include "foundation/diagnostics.h"
#include "foundation/foundry.h"

class BuildLog {
public:
    static constexpr const char* HEADER =
        "The following map files were included in the most recent build.";

    virtual ~BuildLog() = default;

    // The log's path for a template file: its extension replaced by ".log".
    static std::string PathFor(const std::string& template_path);
    // The sorted, distinct map file names of the modules at the origins,
    // those of pieces that turn followed by the orientations placed.
    static std::vector<std::string> Names(const std::vector<Cell>& origins, const Foundry& foundry);
    // Writes the log; false (after telling report why) when it cannot be written.
    bool Write(const std::string& template_path, const std::vector<Cell>& origins,
               const Foundry& foundry, Diagnostics& report);
};
