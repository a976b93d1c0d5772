// The template file reader on any bytes, against a small fixed foundry that
// also holds the awkward modules a shared foundry may hold: a reused
// identifier, identifier 0, no cells, no origin cell, negative offsets and
// offsets at the ends of the int32 range. A refused file must leave the
// layout and the settings as they were; an accepted one must describe a grid
// the reader could afford.
#include <climits>
#include <cstring>
#include <string>

#include "foundation/mtf_format.h"
#include "foundation/foundry.h"
#include "growth/template_file.h"
#include "fuzz/fuzz_support.h"

namespace {

PrefabModule Module(std::int32_t id, const GridPos& extent,
                    std::initializer_list<std::pair<GridPos, std::uint16_t>> cells) {
    PrefabModule m;
    m.id = id;
    m.map_name = "m" + std::to_string(id) + ".map";
    m.extent = extent;
    for (const auto& [pos, openings] : cells) {
        Cell c;
        c.pos = pos;
        c.openings = openings;
        m.cells.push_back(c);
    }
    return m;
}

Foundry MakeFoundry() {
    Foundry f;
    f.modules.push_back(Module(1, {1, 1, 1}, {{{0, 0, 0}, OPEN_ALL}}));
    f.modules.push_back(
        Module(2, {2, 1, 1}, {{{0, 0, 0}, OPEN_NEG_X}, {{1, 0, 0}, OPEN_POS_X | OPEN_POS_Y}}));
    f.modules.push_back(Module(3, {2, 2, 2},
                               {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 1, 0}, 0},
                                {{0, 0, 1}, 0}, {{1, 0, 1}, 0}, {{0, 1, 1}, 0}, {{1, 1, 1}, 0}}));
    f.modules.push_back(Module(1, {1, 2, 1}, {{{0, 0, 0}, 0}, {{0, 1, 0}, OPEN_POS_Y}}));
    f.modules.push_back(Module(0, {1, 1, 1}, {{{0, 0, 0}, OPEN_POS_Y}}));
    f.modules.push_back(Module(7, {1, 1, 1}, {}));
    f.modules.push_back(Module(8, {2, 1, 1}, {{{1, 0, 0}, OPEN_NEG_X}}));
    f.modules.push_back(Module(9, {2, 1, 1}, {{{-1, 0, 0}, OPEN_NEG_X}, {{0, 0, 0}, OPEN_POS_X}}));
    f.modules.push_back(Module(10, {1, 1, 1},
                               {{{0, 0, 0}, OPEN_ALL},
                                {{INT_MAX, INT_MAX, INT_MAX}, OPEN_POS_X | OPEN_POS_Y},
                                {{INT_MIN, INT_MIN, INT_MIN}, OPEN_NEG_X | OPEN_NEG_Y}}));
    PrefabModule stray = Module(11, {2, 1, 1}, {{{0, 0, 0}, 0xFFFF}, {{1, 0, 0}, OPEN_NEG_X}});
    stray.cells[1].module_id = 5;
    f.modules.push_back(stray);
    return f;
}

std::int32_t Int32At(const std::uint8_t* data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | data[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
}

}  // namespace

VELLORAN_FUZZ_TARGET(template_file) {
    static const Foundry foundry = MakeFoundry();

    // A layout that a refused file must leave alone.
    Template layout;
    layout.Init({3, 3, 1});
    layout.Place({1, 1, 0}, foundry.modules[0]);

    TemplateFile file;
    file.Attach(fuzz::OpenBytes(data, size));
    const Status read = file.ReadOpenStream(layout, foundry);
    if (!read) {
        FUZZ_CHECK(!read.Text().empty(), "a refused template file gave no reason");
        FUZZ_CHECK(layout.bounds.size == (GridPos{3, 3, 1}) && layout.FilledCount() == 1 &&
                       layout.CellAt({1, 1, 0}).module_id == 1,
                   "a refused template file changed the layout: " + read.Text());
        return 0;
    }
    // Accepted: the magic text, the grid size and the record count were all
    // there. (The magic's count may run past its zero byte.)
    FUZZ_CHECK(size >= static_cast<std::size_t>(mtf::HEADER_SIZE), "accepted a short file");
    FUZZ_CHECK(std::memcmp(data + 4, mtf::MAGIC, std::strlen(mtf::MAGIC) + 1) == 0,
               "accepted a file with another magic");
    const std::size_t header = 4 + static_cast<std::size_t>(Int32At(data, 0));
    FUZZ_CHECK(header + 16 <= size, "accepted a file without a whole header");
    const GridPos stored{Int32At(data, header), Int32At(data, header + 4),
                         Int32At(data, header + 8)};
    FUZZ_CHECK(layout.bounds.size == stored, "the layout's size is not the stored grid size");
    FUZZ_CHECK(stored.x >= 1 && stored.y >= 1 && stored.z >= 1 &&
                   static_cast<long long>(stored.x) * stored.y * stored.z <= mtf::MAX_CELLS,
               "accepted an impossible grid size");
    const std::int32_t count = Int32At(data, header + 12);
    if (count > 0)
        FUZZ_CHECK(static_cast<std::size_t>(count) * mtf::RECORD_SIZE + header + 16 <= size,
                   "accepted more records than the file holds");
    FUZZ_CHECK(layout.FilledCount() >= 0 &&
                   static_cast<long long>(layout.FilledCount()) <=
                       static_cast<long long>(stored.x) * stored.y * stored.z,
               "more cells filled than the grid has");
    return 0;
}
