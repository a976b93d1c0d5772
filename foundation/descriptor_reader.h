#pragma once
// Reads one .mmd prefab descriptor into a PrefabModule. A file with the wrong
// magic, a truncated file, counts the data cannot hold, or a map name that
// would leave the foundry (absolute, with a ".." part, or through a symbolic
// link, as the descriptor itself may not) is refused with a Status that
// names the file and says what is wrong where.
#include <string>

#include "foundation/binary_file.h"
#include "foundation/prefab_module.h"
#include "foundation/status.h"

class DescriptorReader : public BinaryFile {
public:
    ~DescriptorReader() override = default;

    Status Read(const std::string& path, PrefabModule& module);
    // The same on a stream already attached; the refusal names no file.
    Status ReadOpenStream(PrefabModule& module);

    // Whether a descriptor's map name stays inside the foundry directory;
    // the failure says how it would leave.
    static Status IsSafeMapName(const std::string& name);
    // Whether the map file directory + map_name, if it exists, lies inside
    // directory once symbolic links are followed; the failure says where it leads.
    static Status MapFileInside(const std::string& directory, const std::string& map_name);

    // How far a module's cells reach from its origin cell along each axis
    // (the largest offset + 1, 0 without cells), never more than its extent.
    static GridPos CellReach(const PrefabModule& module);
    // Whether the module's extent reaches beyond its cells (the layout
    // generator then searches origins over the cells' reach only): the note
    // that says so, "extent 5 x 1 x 1 is larger than its cells reach (2 x 1 x 1)";
    // empty when it does not.
    static std::string ExtentBeyondCells(const PrefabModule& module);

    // Whether the programs can place the module: an identifier other than 0
    // (the template file's empty cell), no cell listed twice and none beyond
    // any grid (mtf::MAX_AXIS on an axis). The failure says which cell or
    // value not.
    static Status Placeable(const PrefabModule& module);

private:
    Status ReadCells();
    bool ReadCell(Cell& cell);
    // The optional block after the cells: turns and mirrors.
    Status ReadOrientations(PrefabModule& module);
    static Status Fail(const std::string& why) { return Status::Failure(why); }

    PrefabModule* module_ = nullptr;
};
