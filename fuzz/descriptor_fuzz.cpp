// The prefab descriptor reader on any bytes. Whatever it reads must stay
// bounded by the data, leave the module untouched when it refuses the file,
// and survive a write and a second read unchanged.
#include <string>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "foundation/mmd_format.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Describe(const PrefabModule& m) {
    return "id " + std::to_string(m.id) + ", map name \"" + m.map_name + "\", extent " +
           std::to_string(m.extent.x) + " " + std::to_string(m.extent.y) + " " +
           std::to_string(m.extent.z) + ", " + std::to_string(m.cells.size()) + " cells, turns " +
           std::to_string(m.turns) + ", mirrors " + std::to_string(m.mirrors);
}

bool Same(const PrefabModule& a, const PrefabModule& b) {
    return a.id == b.id && a.map_name == b.map_name && a.extent == b.extent &&
           a.cells == b.cells && a.turns == b.turns && a.mirrors == b.mirrors;
}

// A module that no descriptor read can produce by accident.
PrefabModule Sentinel() {
    PrefabModule m;
    m.id = -424242;
    m.map_name = "untouched.map";
    m.extent = {7, 7, 7};
    Cell c;
    c.openings = OPEN_ALL;
    c.module_id = 99;
    m.cells.push_back(c);
    return m;
}

}  // namespace

VELLORAN_FUZZ_TARGET(descriptor) {
    PrefabModule module = Sentinel();
    DescriptorReader reader;
    reader.Attach(fuzz::OpenBytes(data, size));
    const Status read = reader.ReadOpenStream(module);
    if (!read) {
        FUZZ_CHECK(Same(module, Sentinel()), "a refused descriptor changed the module: " +
                                                 Describe(module));
        FUZZ_CHECK(!read.Text().empty(), "a refused descriptor gave no reason");
        return 0;
    }
    // Everything read came from the data: the cell records and the name fit in
    // it (a name's count may leave out the zero byte).
    const std::size_t least = mmd::MAGIC_RECORD_SIZE + 4 + (4 + module.map_name.size()) +
                              12 + 4 + module.cells.size() * mmd::CELL_RECORD_SIZE;
    FUZZ_CHECK(least <= size, "read more than the data holds: " + Describe(module) + " from " +
                                      std::to_string(size) + " bytes");
    FUZZ_CHECK(DescriptorReader::IsSafeMapName(module.map_name),
               "accepted an unsafe map name \"" + module.map_name + "\"");
    for (const Cell& c : module.cells)
        FUZZ_CHECK((c.openings & ~OPEN_ALL) == 0, "a cell kept bits beyond the four openings");

    // What was read is written back and read again unchanged.
    static const std::string path = fuzz::ScratchPath("descriptor.mmd");
    FUZZ_CHECK(DescriptorWriter().Write(path, module), "cannot write " + path);
    PrefabModule again = Sentinel();
    DescriptorReader second;
    const Status again_read = second.Read(path, again);
    FUZZ_CHECK(static_cast<bool>(again_read), "a written descriptor is refused: " + again_read.Text());
    FUZZ_CHECK(Same(module, again), "written and read again: " + Describe(module) + " became " +
                                        Describe(again));
    return 0;
}
