// The prefab map reader and both writers on any text. The first nine bytes
// choose the grid position, the quantum units and the writers' flags; the
// rest is the map. Properties: moving a line by (0, 0, 0) and then by p gives
// the line moved by p; what the writers put out reads back (with a line
// reader of the target's own) as a well formed map with one world entity,
// balanced braces and nothing dropped but the gameplay marks, and written
// indented it is what the indentation pass makes of it. The reader takes
// the texts the map library's reader takes, less those with a coordinate
// that is no number, and refuses the others with that reader's message.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "client/prefab_map.h"
#include "fuzz/fuzz_support.h"
#include "mapfile/map_writer.h"
#include "mapfile/map_geometry.h"
#include "mapfile/map_line.h"

namespace {

constexpr std::size_t PARAMETER_BYTES = 9;

// Grid positions as the template file allows them, a little beyond on both sides.
std::int32_t Axis(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::int32_t>((high << 8 | low) % 2101) - 1050;
}

std::int32_t Quantum(std::uint8_t choice) {
    static const std::int32_t UNITS[] = {256, 64, 128, 1, 0, -256, 4096, 1 << 20, 3, 96};
    return UNITS[choice % (sizeof UNITS / sizeof UNITS[0])];
}

// Whether a class name is name (given in lower case), in any case.
bool IsClass(std::string_view class_name, std::string_view name) {
    if (class_name.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(class_name[i])) != name[i]) return false;
    return true;
}

bool IsWorld(std::string_view class_name) { return IsClass(class_name, "worldspawn"); }

bool IsPlayerStart(std::string_view class_name) {
    return IsClass(class_name, "info_player_start");
}

// Places the gameplay stage reads from a prefab; never written into a level.
bool IsMark(std::string_view class_name) { return IsClass(class_name, "info_velloran_spot"); }

// The class names of the entities of written map text, split by the first
// characters of its trimmed lines; false when a "}" closes nothing or an
// entity is left open.
// The names are views of text.
bool WrittenEntities(std::string_view text, std::vector<std::string_view>& class_names) {
    int depth = 0;
    bool ok = true, named = false;
    std::string_view current;
    class_names.clear();
    MapLine::ForEachLine(text, [&](std::string_view line) {
        const std::string_view t = MapLine::Trim(line);
        if (t.empty()) return;
        if (t[0] == '{') {
            if (depth++ == 0) current = {}, named = false;
        } else if (t[0] == '}') {
            if (depth == 0) ok = false;
            else if (--depth == 0) class_names.push_back(current);
        } else if (depth > 0 && !named) {
            MapLine::KeyValue kv;
            if (MapLine::SplitKeyValue(t, kv) && kv.Key(t) == "classname")
                current = kv.Value(t), named = true;
        }
    });
    return ok && depth == 0;
}

// Depth of the braces at the lines' first characters, as the reader counts
// them: the lowest it reaches and where it ends.
void BraceDepth(const std::string& text, int& lowest, int& end) {
    lowest = end = 0;
    MapLine::ForEachLine(text, [&](std::string_view line) {
        const std::string_view trimmed = MapLine::Trim(line);
        if (trimmed.empty()) return;
        if (trimmed[0] == '{') ++end;
        if (trimmed[0] == '}') lowest = std::min(lowest, --end);
    });
}

}  // namespace

VELLORAN_FUZZ_TARGET(prefab_map) {
    if (size < PARAMETER_BYTES) return 0;
    const GridPos pos{Axis(data[0], data[1]), Axis(data[2], data[3]), Axis(data[4], data[5])};
    const GridPos units{Quantum(data[6]), Quantum(data[7] & 0x0F), Quantum(data[7] >> 4)};
    const bool first_module = data[8] & 1;
    const std::string suffix = data[8] & 2 ? "_3" : "";
    data += PARAMETER_BYTES;
    size -= PARAMETER_BYTES;

    PrefabMap map;
    map.quantum_units = units;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MapGeometry model;
    const Status model_read = model.Parse(std::string(text), "");
    const bool model_reads = !model_read.Failed();
    const std::string why = model_read.Text();
    if (const Status loaded = map.LoadText(text); !loaded) {
        // What the library refuses, with its message; else a coordinate
        // that is no number (or has more after its number, as 0x100).
        const std::string error = loaded.Text();
        const bool coordinate = error.find("is not a finite number") != std::string::npos ||
                                error.find("is not a decimal number") != std::string::npos;
        FUZZ_CHECK(coordinate || (!model_reads && error == why),
                   "refused for another reason: " + error + " / " + why);
        FUZZ_CHECK(map.entities.empty(), "a refused map kept entities");
        return 0;
    }
    FUZZ_CHECK(model_reads, "taken though the map library refuses it: " + why);

    // Moving by nothing first changes nothing about the move that follows.
    // Only plane and origin lines move; the first lines of each kind say as
    // much as all of them, and the buffers are reused.
    static std::string direct, twice, normalised;
    constexpr int LINES_MOVED = 8;
    int moved = 0;
    for (const PrefabMap::Entity& entity : map.entities) {
        for (const std::string& line : entity) {
            if (line.empty() || (line[0] != '(' && line[0] != '"')) continue;
            if (++moved > LINES_MOVED) break;
            direct = line;
            twice = line;
            map.TranslateLine(direct, pos);
            map.TranslateLine(twice, GridPos{0, 0, 0});
            normalised = twice;
            map.TranslateLine(twice, pos);
            FUZZ_CHECK(direct == twice, "line \"" + line + "\" moved directly: \"" + direct +
                                            "\", moved by (0, 0, 0) first: \"" + normalised +
                                            "\" and then \"" + twice + "\"");
        }
    }

    // Both passes together, as the assembler puts them into one map. The
    // buffers keep their room from one input to the next.
    static std::string world, others, world_indented, others_indented, assembled, indented;
    static std::vector<std::string_view> classes;
    world.clear();
    others.clear();
    FUZZ_CHECK(map.WriteWorldBrushes(world, pos, first_module), "WriteWorldBrushes failed");
    FUZZ_CHECK(map.WriteEntities(others, pos, first_module, suffix), "WriteEntities failed");
    int lowest = 0, end = 0;
    BraceDepth(others, lowest, end);
    FUZZ_CHECK(lowest == 0 && end == 0, "the entities pass wrote unbalanced braces:\n" + others);
    const bool has_world = map.HasWorldEntity();
    BraceDepth(world, lowest, end);
    FUZZ_CHECK(lowest == 0 && end == (has_world && first_module ? 1 : 0),
               "the world pass left depth " + std::to_string(end) + ":\n" + world);

    // Written indented, the passes are what the indentation pass makes of them.
    world_indented.clear();
    others_indented.clear();
    map.WriteWorldBrushes(world_indented, pos, first_module, nullptr, PrefabMap::Layout::Indented);
    map.WriteEntities(others_indented, pos, first_module, suffix, nullptr,
                      PrefabMap::Layout::Indented);

    // A later module's brushes go inside the world entity an earlier one opened.
    assembled.clear();
    if (!(first_module && has_world)) assembled += "{\n\"classname\" \"worldspawn\"\n";
    assembled += world;
    assembled += "}\n";
    assembled += others;
    indented.clear();
    if (!(first_module && has_world)) indented += "{\n  \"classname\" \"worldspawn\"\n";
    indented += world_indented;
    indented += "}\n";
    indented += others_indented;
    FUZZ_CHECK(indented == MapWriter::Indented(assembled),
               "written indented, the map differs from its indentation pass:\n" + indented);
    // Read back by a line reader of its own, the map is well formed.
    FUZZ_CHECK(WrittenEntities(assembled, classes),
               "the written map's braces do not balance:\n" + assembled);
    std::size_t worlds = 0, written = 0;
    for (const std::string_view name : classes) {
        if (IsWorld(name))
            ++worlds;
        else
            ++written;
        FUZZ_CHECK(first_module || !IsPlayerStart(name),
                   "a later module kept its info_player_start");
    }
    std::size_t expected = 0;
    for (const PrefabMap::Entity& e : map.entities) {
        const std::string name = PrefabMap::ClassName(e);
        if (!IsWorld(name) && !IsMark(name) && (first_module || !IsPlayerStart(name))) ++expected;
    }
    FUZZ_CHECK(worlds == 1,
               std::to_string(worlds) + " world entities in the written map:\n" + assembled);
    FUZZ_CHECK(written == expected, std::to_string(written) + " entities written back, " +
                                        std::to_string(expected) + " expected:\n" + assembled);
    return 0;
}
