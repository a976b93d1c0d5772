#pragma once
// One prefab's .map text: its trimmed lines, split into entities by brace
// depth, and the writers that copy its world brushes and its other entities
// into an assembled map, moved to a grid position.
//
// The reader knows only what the copy needs: braces, entities, key/value
// lines and plane lines. It checks no brushes, planes or keys.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/map_stats.h"
#include "foundation/grid_pos.h"
#include "foundation/text_file.h"

class PrefabMap {
public:
    // An entity: its lines from the opening "{" to the closing "}", both included.
    using Entity = std::vector<std::string>;

    // Every line of the last file read, in file order, without line ends;
    // Parse trims them in place.
    std::vector<std::string> lines;
    // The entities Parse found, in file order.
    std::vector<Entity> entities;
    // The size of one grid cell in map units; a position is moved by
    // position times quantum_units. Starts as the settings' foundry summary.
    GridPos quantum_units;

    PrefabMap();
    virtual ~PrefabMap() = default;

    // Reads the file at path and parses it. False when the file cannot be
    // opened or reading stops before its end; the map then has no entities.
    bool Load(const std::string& path);
    // The same on a stream opened elsewhere (fmemopen, for instance); the
    // stream is closed afterwards.
    bool Load(std::FILE* stream);

    // Replaces lines by the lines of path; true when the whole file was read.
    bool ReadLines(const std::string& path);
    // The same from a file already open for reading.
    bool ReadLines(TextFile& file);
    // Trims lines and splits them into entities. An entity never closed is
    // dropped; a "}" that closes no block is ignored. Both are noted in Problems().
    bool Parse();

    // Copies into out the lines of the first entity holding a line that
    // contains text; false, with out empty, when none does.
    bool FindEntityContaining(const std::string& text, Entity& out) const;
    // The value of the entity's first key/value line whose key is classname;
    // empty when it has none.
    static std::string ClassName(const Entity& entity);
    // Whether some entity's class name is worldspawn (in any case).
    bool HasWorldEntity() const;

    // Pass 1 of the assembly: writes the brushes of the world entity, moved by
    // pos. With first_module the entity's opening brace and key/value lines
    // come first; its closing brace is never written. Always true.
    bool WriteWorldBrushes(std::string& out, const GridPos& pos, bool first_module,
                           MapStats* stats = nullptr) const;
    // Pass 2: writes every other entity, moved by pos; info_player_start only
    // with first_module, info_velloran_spot (a gameplay mark) never. Names this prefab defines get name_suffix appended
    // wherever its entities use them, so copies of one prefab stay apart.
    // Always true.
    bool WriteEntities(std::string& out, const GridPos& pos, bool first_module,
                       const std::string& name_suffix = "", MapStats* stats = nullptr) const;
    // Moves the coordinates of an origin line or a plane line by pos times
    // quantum_units; any other line is left as it is.
    void TranslateLine(std::string& line, const GridPos& pos, MapStats* stats = nullptr) const;

    // Names that the entities define (targetname and team values).
    const std::set<std::string>& DefinedNames() const { return defined_names_; }
    // Why the last Load failed.
    const std::string& Error() const { return error_; }
    // What Parse had to drop or ignore, each naming its line.
    const std::vector<std::string>& Problems() const { return problems_; }

    // Splits a key/value line ("key" "value") into its key and value; false
    // when the line is not one.
    static bool ReadKeyValue(const std::string& line, std::string* key, std::string* value);

private:
    void WriteWorldEntity(const Entity& entity, std::string& out, const GridPos& pos,
                          bool with_keys, MapStats* stats) const;
    void RenameLine(std::string& line, const std::string& name_suffix) const;
    // Appends line to out, moved as TranslateLine moves it.
    void AppendTranslated(std::string& out, std::string_view line, const GridPos& pos,
                          MapStats* stats) const;
    void CollectDefinedNames();

    std::set<std::string> defined_names_;
    std::string error_;
    std::vector<std::string> problems_;
};
