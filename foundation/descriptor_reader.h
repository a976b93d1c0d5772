#pragma once
// Reads one .mmd prefab descriptor into a PrefabModule. A file with the wrong
// magic, a truncated file, counts the data cannot hold, or a map name that
// would leave the foundry (absolute, with a ".." part, or through a symbolic
// link, as the descriptor itself may not) is refused; Error()
// then says why and where.
#include <string>

#include "foundation/binary_file.h"
#include "foundation/prefab_module.h"

class DescriptorReader : public BinaryFile {
public:
    ~DescriptorReader() override = default;

    bool Read(const std::string& path, PrefabModule& module);
    // The same on a stream already attached; name is used in messages only.
    bool ReadOpenStream(PrefabModule& module);

    const std::string& Reason() const { return reason_; }

    // Whether a descriptor's map name stays inside the foundry directory.
    static bool IsSafeMapName(const std::string& name, std::string* why = nullptr);
    // Whether the map file directory + map_name, if it exists, lies inside
    // directory once symbolic links are followed; *why says where it leads.
    static bool MapFileInside(const std::string& directory, const std::string& map_name,
                              std::string* why = nullptr);

private:
    bool ReadCells();
    bool ReadCell(Cell& cell);
    bool Fail(const std::string& why);

    PrefabModule* module_ = nullptr;
    std::string reason_;
};
