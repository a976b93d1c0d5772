#pragma once
// Makes the bundled prefab foundry S2: for every piece its prefab map and its
// descriptor text, plus summary.INI. Cells are 256 units on every axis.
//
// Every piece follows the rules of PieceBuilder, so that any closed layout of
// them is a sealed level: each cell has its own 16-unit floor, ceiling and
// walls inside the cell; a wall with an opening has a centred doorway 128 wide
// and 128 high standing on the floor. Storeys are joined by the stair tower
// and by straight stair halls and ramp halls rising toward each side; every
// stair has a landing at its foot, risers of 16 and treads of at least 16.
#include <string>
#include <vector>

#include "foundation/status.h"
#include "tools/foundry/foundry_file.h"

class S2Generator {
   public:
    using File = FoundryFile;

    virtual ~S2Generator() = default;

    // Every text file of the foundry: descriptor sources (.txt), prefab maps
    // (.map) and summary.INI, in a fixed order.
    static std::vector<File> Files();

    // Writes Files() into directory (which must exist) and builds the .mmd
    // descriptors from the sources with the foundry tool. Fails, naming the
    // file, when a file cannot be written or built.
    static Status WriteFoundry(const std::string& directory);
};
