#pragma once
// Makes the bundled prefab foundry S2: for every piece its prefab map and its
// descriptor text, plus summary.INI. Cells are 256 units on every axis.
//
// Every piece follows the same rules, so that any closed layout of them is a
// sealed level: each cell has its own 16-unit floor and ceiling and its own
// 16-unit walls inside the cell; a wall with an opening has a centred doorway
// 128 wide and 128 high standing on the floor, so facing doorways line up; a
// closed wall is solid; between two cells of one piece there is no wall (the
// descriptor lists that face as open on both sides). Only the stair tower's
// stairwell passes between its two storeys.
#include <string>
#include <vector>

class S2Generator {
   public:
    struct File {
        std::string name;  // file name inside the foundry directory
        std::string text;
    };

    virtual ~S2Generator() = default;

    // Every text file of the foundry: descriptor sources (.txt), prefab maps
    // (.map) and summary.INI, in a fixed order.
    static std::vector<File> Files();

    // Writes Files() into directory (which must exist) and builds the .mmd
    // descriptors from the sources with the foundry tool. False, with *error,
    // when a file cannot be written or built.
    static bool WriteFoundry(const std::string& directory, std::string* error);
};
