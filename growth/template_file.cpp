/*
 * Turns a grown layout into a compact binary file and rebuilds a layout from such a file. Writing
 * scans the grid for cells that carry a module identifier and stores one record for each, so the
 * other cells of a module are not saved. Reading looks each identifier up in the foundry and
 * places the whole module again, which needs a foundry whose modules have the same cells as when
 * the file was written. The grid size comes before the records because the grid must be sized
 * before anything can be placed.
 */
#include "growth/template_file.h"

#include "foundation/mtf_format.h"
#include "platform/files.h"

// Walks x, then y, then z, each ascending, so the records come out in grid order, not in the order
// of growth. The template must have been set by Write or a read beforehand.
void TemplateFile::CollectOrigins() {
    origins_.clear();
    const GridBounds& b = template_->bounds;
    if (CellCount(b.size) == 0) return;  // a template never sized holds no cells
    for (std::int32_t x = b.low.x; x <= b.high.x; ++x)
        for (std::int32_t y = b.low.y; y <= b.high.y; ++y)
            for (std::int32_t z = b.low.z; z <= b.high.z; ++z)
                if (template_->CellAt({x, y, z}).module_id != 0)
                    origins_.push_back(template_->CellAt({x, y, z}));
}

void TemplateFile::AppendPlacement(std::string& out, const Cell& cell, bool first) {
    // Five integers in the order ReadPlacement takes them; a change here needs the same change
    // there. The last one marks the first record in grid order, which need not be the start
    // module.
    for (const std::int32_t v : {cell.module_id, cell.pos.x, cell.pos.y, cell.pos.z, first ? 1 : 0})
        AppendInt32(out, v);
}

Status TemplateFile::Write(const std::string& path, Template& layout) {
    template_ = &layout;
    CollectOrigins();
    // Messages show the path resolved, as the progress lines do.
    const std::string shown = platform::DisplayPath(path);
    if (const Status opened = Open(path, "wb"); !opened)
        return Status::Failure("cannot create " + shown, {}, opened.SystemError());
    // The grid's size is the layout's own.
    const GridPos& grid = layout.bounds.size;
    const std::int32_t size[3] = {grid.x, grid.y, grid.z};
    // The placements go out in one write: a call per number costs more than
    // the numbers themselves on a large grid.
    std::string placements;
    // Five integers of four bytes, so 100 placements reserve 2000 bytes.
    placements.reserve(origins_.size() * 5 * 4);
    for (std::size_t i = 0; i < origins_.size(); ++i) AppendPlacement(placements, origins_[i], i == 0);
    const bool ok = WriteString(mtf::MAGIC) && WriteInt32x3(size) &&
                    WriteInt32(static_cast<std::int32_t>(origins_.size())) && WriteText(placements);
    if (!ok) {
        Discard();
        return Fail("cannot write " + shown + ": the disk may be full");
    }
    // The file counts as written only once Finish succeeds, so the build log below never describes
    // a file that Write reported as failed.
    if (const Status closed = Finish(); !closed)
        return Status::Failure("cannot write " + shown, {}, closed.SystemError());
    WriteBuildLog(path);
    return Status::Ok();
}

void TemplateFile::WriteBuildLog(const std::string& path) {
    // Without a writer no log is made.
    if (log_writer_) log_writer_(path, origins_);
}

bool TemplateFile::ReadGridPos(GridPos& pos) {
    return ReadInt32(pos.x) && ReadInt32(pos.y) && ReadInt32(pos.z);
}

bool TemplateFile::ReadPlacement(Cell& cell) {
    std::int32_t first = 0;
    // The last integer is read only to bring the stream to the next record; its value is dropped.
    return ReadInt32(cell.module_id) && ReadGridPos(cell.pos) && ReadInt32(first);
}

Status TemplateFile::Read(const std::string& path, Template& layout, const Foundry& foundry) {
    template_ = &layout;
    if (const Status opened = Open(path, "rb"); !opened)
        return Status::Failure("cannot open " + path, {}, opened.SystemError());
    if (const Status read = ReadOpenStream(layout, foundry); !read)
        return Status::Failure(read.Message(), path);
    return Status::Ok();
}

namespace {
// Whether every cell of module placed at origin, and every cell behind its
// openings, lies inside bounds.
bool StaysInside(const GridBounds& bounds, const GridPos& origin, const PrefabModule& module) {
    // The origin is tested by itself because a module need not have a cell at offset (0, 0, 0).
    if (!bounds.Contains(origin)) return false;
    for (const Cell& c : module.cells) {
        const GridPos p = c.pos + origin;
        if (!bounds.Contains(p)) return false;
        for (std::uint16_t opening : OPENING_ORDER)
            if ((c.openings & opening) && !bounds.Contains(Neighbour(p, opening))) return false;
    }
    return true;
}
}  // namespace

Status TemplateFile::ReadOpenStream(Template& layout, const Foundry& foundry) {
    template_ = &layout;
    unknown_.clear();
    std::string magic;
    // The string must end exactly at offset 34, as the messages below name fixed offsets: three
    // sizes of four bytes then put the record count at 46.
    if (!ReadString(magic) || magic != mtf::MAGIC || Offset() != 34)
        return Fail("not a template file (wrong magic at offset 0)");
    GridPos size;
    if (!ReadGridPos(size)) return Fail("file ends early at offset 34 (grid size)");
    // Tested before Init allocates the cells. The product is taken in 64 bits, and only once each
    // axis is in range.
    if (size.x < 1 || size.y < 1 || size.z < 1 || size.x > mtf::MAX_AXIS ||
        size.y > mtf::MAX_AXIS || size.z > mtf::MAX_AXIS ||
        static_cast<long long>(size.x) * size.y * size.z > mtf::MAX_CELLS)
        return Fail("impossible grid size " + std::to_string(size.x) + " x " +
                    std::to_string(size.y) + " x " + std::to_string(size.z) +
                    " at offset 34 (each axis 1 to " + std::to_string(mtf::MAX_AXIS) + ", at most " +
                    std::to_string(mtf::MAX_CELLS) + " cells)");
    std::int32_t count = 0;
    if (!ReadInt32(count)) return Fail("file ends early at offset 46 (record count)");
    if (count < 0) return Fail("negative record count " + std::to_string(count) + " at offset 46");
    const long remaining = RemainingBytes();
    // A negative remaining skips this test; a short file is then caught record by record below.
    if (count > 0 && remaining >= 0 &&
        static_cast<long long>(count) * mtf::RECORD_SIZE > remaining)
        return Fail("record count " + std::to_string(count) + " at offset 46, but the file holds " +
                    std::to_string(remaining / mtf::RECORD_SIZE) + " records");

    // Built apart from layout, so that a refusal at any record leaves the caller's layout
    // untouched.
    Template rebuilt;
    rebuilt.Init(size);
    for (std::int32_t i = 0; i < count; ++i) {
        Cell record;
        const long at = mtf::HEADER_SIZE + static_cast<long>(i) * mtf::RECORD_SIZE;
        if (!ReadPlacement(record))
            return Fail("file ends early at offset " + std::to_string(at) + " (record " +
                        std::to_string(i) + ")");
        const PrefabModule* module = foundry.FindById(record.module_id);
        if (!module) {
            // An unknown module does not fail the read: callers that need a complete layout must
            // look at UnknownRecords.
            unknown_.push_back(record);
            continue;
        }
        // (Spelt only for a record refused.)
        const auto placed = [&] {
            return "record " + std::to_string(i) + " at offset " + std::to_string(at) + " places module " +
                   std::to_string(record.module_id) + " at (" + std::to_string(record.pos.x) + ", " +
                   std::to_string(record.pos.y) + ", " + std::to_string(record.pos.z) + "), ";
        };
        // Must come before the overlap test, since CellAt does not check its position, and before
        // Place, which would silently skip cells outside the grid.
        if (!StaysInside(rebuilt.bounds, record.pos, *module)) return Fail(placed() + "reaching outside the grid");
        // Records that share a cell would leave all but one module out of the map.
        for (const Cell& c : module->cells)
            if (rebuilt.CellAt(c.pos + record.pos).filled) return Fail(placed() + "over a cell an earlier record fills");
        rebuilt.Place(record.pos, *module);
    }
    Close();
    layout = std::move(rebuilt);
    return Status::Ok();
}
