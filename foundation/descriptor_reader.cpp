/*
 * Parses a prefab descriptor into a PrefabModule and judges whether its names and cells are
 * usable. Read opens the file, checks where its path leads, has ReadOpenStream take the fields in
 * stream order (magic, identifier, map name, extent, cells, optional orientation block), and last
 * checks where the named map leads. Parsing fills local modules that are moved out only on
 * success, so a refusal leaves the caller's module as it was. Read does not call Placeable:
 * whoever wants to place the module asks for that check afterwards.
 */
#include "foundation/descriptor_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "foundation/mmd_format.h"
#include "foundation/mtf_format.h"
#include "platform/files.h"

namespace {
// Why the counted string at offset `at` of file could not be read: a negative
// count, a count beyond the data, or a file that ends inside the count.
std::string StringFailure(BinaryFile& file, long at, const std::string& what) {
    // The failed read left no reason behind, so the count is read a second time from its own
    // offset and judged here. This moves the stream, which is harmless only because the caller
    // gives up after it.
    std::int32_t n = 0;
    if (at >= 0 && std::fseek(file.Stream(), at, SEEK_SET) == 0 && file.ReadInt32(n)) {
        if (n < 0)
            return "negative length " + std::to_string(n) + " of the " + what + " at offset " +
                   std::to_string(at);
        // The count itself has been read by now, so the bytes reported as following are those
        // after it, the ones the string would have needed.
        return "length " + std::to_string(n) + " of the " + what + " at offset " +
               std::to_string(at) + " runs past the end of the file (" +
               std::to_string(file.RemainingBytes()) + " bytes follow)";
    }
    return "file ends early at offset " + std::to_string(at) + " (" + what + ")";
}
}  // namespace

Status DescriptorReader::IsSafeMapName(const std::string& name) {
    auto refuse = [](const char* text) { return Status::Failure(text); };
    if (name.empty()) return refuse("map file name is empty");
    // A second character of ':' is taken as a drive prefix, so "c:x.map" is refused even without a
    // separator after the colon.
    if (platform::IsSeparator(name[0]) || (name.size() >= 2 && name[1] == ':'))
        return refuse("map file name is an absolute path");
    std::size_t start = 0;
    // Walks the parts between separators: "a/../b" gives "a", ".." and "b", and the second is
    // refused. Only a part that is exactly two dots counts, so "..a" and "a..b" pass. The last
    // part ends at the name's size, which sets start to size + 1 and ends the loop.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !platform::IsSeparator(name[end])) ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return refuse("map file name has a \"..\" part");
        start = end + 1;
    }
    return Status::Ok();
}

GridPos DescriptorReader::CellReach(const PrefabModule& module) {
    // Starting at -1 makes the reach 0 for a module without cells, and likewise on an axis where
    // all offsets are negative.
    GridPos most{-1, -1, -1};
    for (const Cell& c : module.cells) {
        most.x = std::max(most.x, c.pos.x);
        most.y = std::max(most.y, c.pos.y);
        most.z = std::max(most.z, c.pos.z);
    }
    // Offset + 1 is computed in 64 bits because an offset read from a file may be the largest
    // 32-bit number. With extent 5 and largest offset 1 the result is min(5, 2) = 2; a negative
    // extent gives 0.
    const auto limit = [](std::int32_t extent, std::int32_t offset) {
        return static_cast<std::int32_t>(
            std::max<std::int64_t>(0, std::min<std::int64_t>(extent, std::int64_t{offset} + 1)));
    };
    return {limit(module.extent.x, most.x), limit(module.extent.y, most.y),
            limit(module.extent.z, most.z)};
}

std::string DescriptorReader::ExtentBeyondCells(const PrefabModule& module) {
    if (module.cells.empty()) return {};
    const GridPos reach = CellReach(module);
    const GridPos& e = module.extent;
    // CellReach caps the reach at the extent, so for extents of 0 or more this holds only when the
    // two are equal on all three axes.
    if (reach.x >= e.x && reach.y >= e.y && reach.z >= e.z) return {};
    const auto text = [](const GridPos& p) {
        return std::to_string(p.x) + " x " + std::to_string(p.y) + " x " + std::to_string(p.z);
    };
    return "extent " + text(e) + " is larger than its cells reach (" + text(reach) + ")";
}

Status DescriptorReader::MapFileInside(const std::string& directory, const std::string& map_name) {
    // The two are joined as they stand, so directory must be empty or end in a separator, which is
    // how Read cuts it.
    const std::string path = directory + map_name;
    // A missing map is for its reader to report. (A map that cannot lead
    // out is there: each part of its path was looked at.)
    if (!platform::MayLeadOut(directory, map_name)) return Status::Ok();
    if (!platform::FileExists(path)) return Status::Ok();
    std::string resolved;
    if (platform::ResolvesInside(path, directory, &resolved)) return Status::Ok();
    return Status::Failure("map file \"" + map_name + "\" leads to " +
                           (resolved.empty() ? std::string("a place that cannot be resolved") : resolved) +
                           ", outside the foundry directory " + directory +
                           " (a symbolic link out of the foundry)");
}

Status DescriptorReader::Read(const std::string& path, PrefabModule& module) {
    module_ = &module;
    if (const Status opened = Open(path, "rb"); !opened)
        return Status::Failure("cannot open", path, opened.SystemError());
    // A descriptor, and the map it names, must lie inside the foundry, as its
    // folder holds them: a symbolic link out of it is refused like a ".." name.
    std::size_t slash = path.size();
    while (slash > 0 && !platform::IsSeparator(path[slash - 1])) --slash;
    // Keeps the trailing separator: "maps/a.mmd" gives "maps/", and a bare "a.mmd" gives an empty
    // directory, shown as "." in the refusal.
    const std::string directory = path.substr(0, slash);
    std::string resolved;
    if (platform::MayLeadOut(directory, path.substr(slash)) &&
        !platform::ResolvesInside(path, directory, &resolved)) {
        Close();
        return Status::Failure("the descriptor leads to " + (resolved.empty() ? path : resolved) +
                    ", outside the foundry directory " + (directory.empty() ? "." : directory) +
                    " (a symbolic link out of the foundry)",
                               path);
    }
    PrefabModule read;
    // ReadOpenStream knows no file name, so its message is wrapped again here with the path.
    if (const Status stream = ReadOpenStream(read); !stream)
        return Status::Failure(stream.Message(), path);
    if (const Status inside = MapFileInside(directory, read.map_name); !inside)
        return Status::Failure(inside.Message(), path);
    module = std::move(read);
    return Status::Ok();
}

Status DescriptorReader::ReadOpenStream(PrefabModule& module) {
    module_ = &module;
    std::string magic;
    // The magic is checked before anything else is parsed, so a file of another kind gets this
    // message and not one about a nonsensical count further on.
    if (!ReadString(magic) || magic != mmd::MAGIC)
        return Fail("not a prefab descriptor (wrong magic at offset 0)");
    PrefabModule read;
    // Offsets are noted before a field is read, so that a message points at the field's start and
    // not at where the data ran out.
    const long id_at = Offset();
    if (!ReadInt32(read.id))
        return Fail("file ends early at offset " + std::to_string(id_at) + " (module identifier)");
    const long name_at = Offset();
    if (!ReadString(read.map_name)) return Fail(StringFailure(*this, name_at, "map file name"));
    if (const Status safe = IsSafeMapName(read.map_name); !safe)
        return Fail(safe.Message() + ": \"" + read.map_name + "\"");
    const long extent_at = Offset();
    if (!ReadInt32(read.extent.x) || !ReadInt32(read.extent.y) || !ReadInt32(read.extent.z))
        return Fail("file ends early at offset " + std::to_string(extent_at) + " (extent)");
    // ReadCells fills whatever module_ points at, so it is aimed at the local module for this one
    // call. It is put back before the status is looked at, so that a failure restores it too.
    PrefabModule* target = module_;
    module_ = &read;
    const Status cells = ReadCells();
    module_ = target;
    if (!cells) return cells;
    if (const Status orientations = ReadOrientations(read); !orientations) return orientations;
    Close();
    *target = std::move(read);
    return Status::Ok();
}

Status DescriptorReader::Placeable(const PrefabModule& module) {
    const auto fail = [](const std::string& text) { return Status::Failure(text); };
    if (module.id == 0) return fail("module identifier is 0; the template file cannot refer to the module");
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> seen;
    for (const Cell& c : module.cells) {
        const std::string cell = "cell (" + std::to_string(c.pos.x) + ", " + std::to_string(c.pos.y) + ", " +
                                 std::to_string(c.pos.z) + ")";
        // Offsets are relative to the origin cell, and two cells of a grid with MAX_AXIS cells on
        // an axis are at most MAX_AXIS - 1 apart. That is why both bounds themselves are refused.
        for (std::int32_t v : {c.pos.x, c.pos.y, c.pos.z})
            if (v <= -mtf::MAX_AXIS || v >= mtf::MAX_AXIS)
                return fail(cell + " lies beyond any grid (at most " + std::to_string(mtf::MAX_AXIS) +
                            " cells on an axis)");
        if (!seen.emplace(c.pos.x, c.pos.y, c.pos.z).second) return fail(cell + " is listed twice");
    }
    return Status::Ok();
}

Status DescriptorReader::ReadCells() {
    module_->cells.clear();
    const long count_at = Offset();
    std::int32_t count = 0;
    if (!ReadInt32(count))
        return Fail("file ends early at offset " + std::to_string(count_at) + " (cell count)");
    // A count of zero or less means a module without cells, not an error; reading goes on with
    // whatever follows the count.
    if (count <= 0) return Status::Ok();
    const long remaining = RemainingBytes();
    // Checked before the reserve below, so that a few bytes claiming a huge count cannot cause a
    // huge allocation. The product is taken in 64 bits because count times record size may not fit
    // in 32. When the remaining length comes back negative the check is skipped, and a short file
    // is caught cell by cell in the loop.
    if (remaining >= 0 && static_cast<long long>(count) * mmd::CELL_RECORD_SIZE > remaining)
        return Fail("cell count " + std::to_string(count) + " at offset " +
                    std::to_string(count_at) + " needs " +
                    std::to_string(static_cast<long long>(count) * mmd::CELL_RECORD_SIZE) +
                    " bytes, but only " + std::to_string(remaining) + " follow");
    module_->cells.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Cell cell;
        const long at = Offset();
        if (!ReadCell(cell))
            return Fail("file ends early at offset " + std::to_string(at) + " (cell " +
                        std::to_string(i) + ")");
        module_->cells.push_back(cell);
    }
    return Status::Ok();
}

Status DescriptorReader::ReadOrientations(PrefabModule& module) {
    const long at = Offset();
    // The block's magic is stored with its terminating zero, which its count includes; hence the +
    // 1 here and the test of the last character below.
    const std::int32_t magic_count =
        static_cast<std::int32_t>(std::char_traits<char>::length(mmd::ORIENTATION_MAGIC)) + 1;
    std::int32_t count = 0;
    // Bytes after the last cell that are no orientation block stay unread.
    if (RemainingBytes() < 4 + magic_count || !ReadInt32(count) || count != magic_count)
        return Status::Ok();
    std::string magic(static_cast<std::size_t>(count), '\0');
    if (std::fread(magic.data(), 1, magic.size(), Stream()) != magic.size() ||
        magic.back() != '\0' || magic.compare(0, magic.size() - 1, mmd::ORIENTATION_MAGIC) != 0)
        return Status::Ok();
    // From here the magic has matched, so the block is known to be meant: what is wrong in it is
    // now a failure, where a mismatch before this point just left the module's turns and mirrors
    // at their defaults.
    std::int32_t turns = 0, mirrors = 0;
    if (!ReadInt32(turns) || !ReadInt32(mirrors))
        return Fail("file ends early in the orientation block at offset " + std::to_string(at));
    if (turns != 1 && turns != 2 && turns != 4)
        return Fail("turns " + std::to_string(turns) + " in the orientation block at offset " +
                    std::to_string(at) + " (it must be 1, 2 or 4)");
    // The two mirror bits may be combined, so 0 to 3 are accepted; the range also makes the
    // narrowing to 8 bits below lossless.
    if (mirrors < 0 || mirrors > (MIRROR_X | MIRROR_Y))
        return Fail("mirror bits " + std::to_string(mirrors) +
                    " in the orientation block at offset " + std::to_string(at) +
                    " (1 across x, 2 across y)");
    module.turns = turns;
    module.mirrors = static_cast<std::uint8_t>(mirrors);
    return Status::Ok();
}

// The order of the reads is the record's layout: openings, position, module identifier, filled.
// DescriptorWriter::Write emits the same order, so a change here needs one there.
bool DescriptorReader::ReadCell(Cell& cell) {
    std::uint16_t word = 0;
    if (!ReadUInt16(word)) return false;
    if (!ReadInt32(cell.pos.x) || !ReadInt32(cell.pos.y) || !ReadInt32(cell.pos.z)) return false;
    if (!ReadInt32(cell.module_id) || !ReadInt32(cell.filled)) return false;
    // Bits outside OPEN_ALL are dropped, so they do not reach the module and are not written back
    // with it.
    cell.openings = static_cast<std::uint16_t>(word & OPEN_ALL);
    return true;
}
