#include "client/map_assembler.h"

#include "client/map_indenter.h"
#include "foundation/settings.h"
#include "foundation/template_file.h"
#include "foundation/text_file.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

// At most this many unknown template records are named one by one.
constexpr std::size_t MAX_NAMED_RECORDS = 10;

std::string CellText(const GridPos& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool MapAssembler::SelectModule(const Cell& cell) {
    const PrefabModule* module = TheSettings().foundry.FindById(cell.module_id);
    if (!module) return false;
    current_module = *module;
    return true;
}

bool MapAssembler::Assemble(const std::string& template_path, const std::string& output_path) {
    map_written_ = false;
    bool ok = true;
    Settings& settings = TheSettings();
    settings.foundry.modules.clear();
    std::string error;
    if (!settings.LoadFoundry(&error)) {
        platform::ShowError("cannot load the prefab foundry: " + error);
        ok = false;
    }

    TemplateFile template_file;
    if (!template_file.Read(template_path, layout)) {
        platform::ShowError(template_file.Reason() + "; no map written");
        return false;
    }
    const std::vector<Cell>& unknown = template_file.UnknownRecords();
    for (std::size_t i = 0; i < unknown.size() && i < MAX_NAMED_RECORDS; ++i)
        platform::ShowError(template_path + ": module " + std::to_string(unknown[i].module_id) +
                            " at cell " + CellText(unknown[i].pos) + " is not in the foundry " +
                            settings.source_directory + "; its cells stay empty");
    if (unknown.size() > MAX_NAMED_RECORDS)
        platform::ShowError(
            template_path + ": " +
            Plural(unknown.size() - MAX_NAMED_RECORDS, "more record", "more records") +
            " name modules the foundry lacks");
    if (!unknown.empty()) ok = false;

    // The old map goes first, so that a run that fails later leaves no stale map.
    platform::DeleteFile(output_path);
    TextFile output;
    if (!output.Open(output_path, "wt")) {
        platform::ShowError("cannot write the map " + output_path + ": " + output.Error());
        return false;
    }
    // The map goes out piece by piece as the passes write it, indented as
    // they write it, so that it is never held whole.
    bool written = true;
    std::string piece;
    const bool built = WritePasses(
        piece,
        [&](std::string& text) {
            written = written &&
                      std::fwrite(text.data(), 1, text.size(), output.Stream()) == text.size();
        },
        PrefabMap::Layout::Indented);
    if (!built) ok = false;
    if (!written) {
        output.Discard();
        platform::ShowError("cannot write the map " + output_path + ": the disk may be full");
        return false;
    }
    if (output.Close() != 0) {
        platform::ShowError("cannot write the map " + output_path + ": " + output.Error());
        return false;
    }
    map_written_ = true;
    return ok;
}

// Walks the grid z outermost, then y, then x, and collects every origin cell
// with a copy of its module. A template never sized has no cells to walk.
void MapAssembler::CollectPlacements(std::vector<Placement>& placements, bool& ok) {
    const GridBounds& b = layout.bounds;
    if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) return;
    for (std::int32_t z = b.low.z; z <= b.high.z; ++z) {
        for (std::int32_t y = b.low.y; y <= b.high.y; ++y) {
            for (std::int32_t x = b.low.x; x <= b.high.x; ++x) {
                const Cell cell = layout.CellAt({x, y, z});
                if (cell.module_id == 0) continue;
                if (!SelectModule(cell)) {
                    platform::ShowError("cell " + CellText(cell.pos) + " names module " +
                                        std::to_string(cell.module_id) +
                                        ", which the foundry lacks");
                    ok = false;
                    continue;
                }
                placements.push_back({cell, current_module, nullptr});
            }
        }
    }
}

// Each prefab map is read and parsed once per run, whatever the number of
// its copies; null when it cannot be read.
const PrefabMap* MapAssembler::CachedMap(const std::string& path) {
    const auto found = cache_.find(path);
    if (found != cache_.end()) return found->second.loaded ? &found->second.map : nullptr;
    CachedPrefab& entry = cache_[path];
    entry.loaded = entry.map.Load(path);
    if (!entry.loaded) return nullptr;
    for (const std::string& line : entry.map.lines) entry.bytes += line.size() + 1;
    for (const std::string& problem : entry.map.Problems())
        platform::ShowWarning(path + ": " + problem);
    return &entry.map;
}

// Pass 1 writes every world brush inside one worldspawn, whose keys come
// from the first module in walk order that has a world entity (a bare
// classname when none has); pass 2 writes the other entities, the player
// starts only of the first module whose prefab map was read. Each copy's own
// names get the copy's number, so copies of one prefab keep apart.
bool MapAssembler::BuildMap(std::string& text) {
    return WritePasses(text, {}, PrefabMap::Layout::FlushLeft);
}

bool MapAssembler::WritePasses(std::string& text, const std::function<void(std::string&)>& flush,
                               PrefabMap::Layout layout) {
    // A piece of the map, as handed to flush.
    constexpr std::size_t PIECE_SIZE = 1 << 16;
    const auto module_done = [&] {
        if (!flush || text.size() < PIECE_SIZE) return;
        flush(text);
        text.clear();
    };
    text.clear();
    cache_.clear();
    stats_ = MapStats{};
    placed_ = 0;
    bool ok = true;
    std::vector<Placement> placements;
    CollectPlacements(placements, ok);

    const std::string& source = TheSettings().source_directory;
    std::vector<std::string> unreadable;  // in the order of first use
    std::map<std::string, std::vector<const Placement*>> uses;
    std::size_t estimate = 64;  // bytes of every copy as read
    for (Placement& p : placements) {
        const std::string path = source + p.module.map_name;
        p.map = CachedMap(path);
        if (p.map) {
            ++placed_;
            estimate += cache_.find(path)->second.bytes;
            continue;
        }
        ok = false;
        std::vector<const Placement*>& cells = uses[path];
        if (cells.empty()) unreadable.push_back(path);
        cells.push_back(&p);
    }
    for (const std::string& path : unreadable) {
        const std::vector<const Placement*>& cells = uses[path];
        const Placement& p = *cells.front();
        std::string where =
            "module " + std::to_string(p.module.id) + " at cell " + CellText(p.cell.pos);
        if (cells.size() > 1)
            where += " and " + Plural(cells.size() - 1, "more cell", "more cells");
        platform::ShowError(cache_[path].map.Error() + " (the prefab map of " + where +
                            "); left out of the map");
    }

    // Room for every copy, their coordinates grown by some digits, at once;
    // or for a piece and the module that ends it.
    text.reserve(flush ? 2 * PIECE_SIZE : estimate + estimate / 8);

    // The world's keys come first: a bare classname unless some module has a world entity.
    bool keys_written = false;
    for (const Placement& p : placements)
        keys_written = keys_written || (p.map && p.map->HasWorldEntity());
    if (!keys_written) {
        text += layout == PrefabMap::Layout::Indented ? "{\n  \"classname\" \"worldspawn\"\n"
                                                      : "{\n\"classname\" \"worldspawn\"\n";
        ++stats_.entities;
    }
    bool first_world = true;
    for (const Placement& p : placements) {
        if (!p.map || !p.map->HasWorldEntity()) continue;
        p.map->WriteWorldBrushes(text, p.cell.pos, first_world, &stats_, layout);
        first_world = false;
        module_done();
    }
    text += "}\n";

    bool first_module = true;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        if (!p.map) continue;
        p.map->WriteEntities(text, p.cell.pos, first_module, "_" + std::to_string(i + 1), &stats_,
                             layout);
        first_module = false;
        module_done();
    }
    if (flush) {
        flush(text);
        text.clear();
    }
    return ok;
}
