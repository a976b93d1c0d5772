#pragma once
// Turns the template file into one map: every placed module's prefab map,
// moved to its origin cell, world brushes first inside a single worldspawn,
// then the other entities; indented, and written whole or not at all.
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/map_stats.h"
#include "client/prefab_map.h"
#include "foundation/cell.h"
#include "foundation/config.h"
#include "foundation/foundry.h"
#include "foundation/prefab_module.h"
#include "growth/template.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/level_plan.h"
#include "gameplay/population_table.h"
#include "mapfile/piece_maps.h"
#include "platform/thread.h"

class MapAssembler {
public:
    // The modules of the foundry (loaded by Assemble), and the grid of
    // cells, filled from the template file.
    Foundry foundry;
    Template layout;

    // Assembles with the settings of config, which must outlive the assembler.
    explicit MapAssembler(const Config& config) : config_(config) {}
    virtual ~MapAssembler() = default;

    // Loads the foundry, reads the template file, and writes the indented map
    // to output_path. Every failure is reported; true only when all went well.
    // A run that fails writes no map: the old one stays as it was.
    bool Assemble(const std::string& template_path, const std::string& output_path);
    // Both passes over layout, into text (not yet indented). False when a
    // module or a prefab map was missing; what could be placed is still there.
    bool BuildMap(std::string& text);

    // Turns the gameplay stage on for the next BuildMap: the start module's
    // origin cell and the seed, as the play file beside the template file
    // gives them, and the map the exit leads to (empty: level_name). False,
    // after telling the user, when the settings, the population table or the
    // start cell cannot be used. Without it, a map holds what its prefabs hold.
    // pack says where the level stands in its map pack (the weapons it offers).
    bool EnableGameplay(const GridPos& start, std::uint32_t seed, const std::string& next_map,
                        const std::string& level_name, const PackPosition& pack = {});
    // The gameplay stage's plan of the last BuildMap (empty without gameplay).
    const LevelPlan& Plan() const { return plan_; }
    // The origin cell of the module that holds that plan's exit.
    std::optional<GridPos> ExitCell() const { return exit_cell_; }

    // The comment lines an assembled map starts with, which level editors
    // read to know its game and its face format.
    std::string Header() const;

    // Whether Assemble wrote the map.
    bool MapWritten() const { return map_written_; }
    // Modules placed by the last BuildMap.
    std::size_t PlacedCount() const { return placed_; }
    const MapStats& Stats() const { return stats_; }

private:
    struct CachedPrefab {
        PrefabMap map;
        Status read;            // of ReadMaps
        std::size_t bytes = 0;  // of its text
        std::string path;       // of its file
        // Placements of it, then (Prepare) of every turn of its file.
        std::size_t copies = 0;
    };
    struct Placement {
        Cell cell;
        const PrefabModule* module = nullptr;  // the foundry's
        CachedPrefab* entry = nullptr;         // its prefab map as read
        const PrefabMap* map = nullptr;        // null when the prefab map could not be read
        std::size_t copies = 0;                // placements of the same prefab map
    };

    void CollectPlacements(std::vector<Placement>& placements, bool& ok);
    // Reads the prefab maps of the layout's placements and plans the
    // gameplay stage; false when a module or a prefab map is missing (each
    // named) or the plan cannot be made.
    bool Prepare();
    // The two passes of BuildMap into text (after what it holds), laid out as asked. With flush,
    // text is handed to it (and emptied) whenever it has grown past a piece,
    // after a whole module, and once at the end; without, text holds the
    // whole map.
    // False when the gameplay stage could not be planned (told by then).
    bool WritePasses(std::string& text, const std::function<void(std::string&)>& flush,
                     PrefabMap::Layout layout);
    // The bytes of every placed copy's prefab map as read: about the map's size.
    std::size_t CopiedBytes() const;
    // A map of at least this many bytes is written on a thread of its own.
    static constexpr std::size_t THREADED_WRITE_BYTES = std::size_t{1} << 20;
    // Reads the prefab maps of the placements into the cache at once.
    void ReadMaps();
    // The cache's key of that map.
    static std::string CacheKey(const std::string& path, const PrefabModule& module);
    // Puts MAPVERSION_220 among the keys of the world written into text from
    // world_start, unless they hold a mapversion already.
    static void MarkValve220(std::string& text, std::size_t world_start, const std::string& indent);
    static constexpr const char* MAPVERSION_220 = "\"mapversion\" \"220\"";

    // The gameplay stage: what it was given, and the entities it adds as map text.
    struct GameplayInput {
        GridPos start;
        std::uint32_t seed = 0;
        std::string level_name;
        PackPosition pack;
        // Read once, by EnableGameplay (next_map set from the play file).
        GameplaySettings settings;
        PopulationTable table;
    };
    // The gameplay stage's plan while it is made, beside the other work,
    // and then its entities as map text, once the prefab maps have said how
    // faces are spelt (Tell) and unless they are not wanted (Drop).
    struct PendingGameplay {
        platform::Thread thread;
        LevelGameplay level;
        Status planned;
        std::exception_ptr failure;  // what the thread threw (out of memory)
        std::string text;            // the entities, laid out as told
        std::optional<std::string> population;  // the figures of single play
        std::size_t entities = 0, brushes = 0;

        void Tell(bool valve220, PrefabMap::Layout layout);
        void Drop();
        // Waits for Tell or Drop; false after Drop.
        bool Told(bool& valve220, PrefabMap::Layout& layout);
        ~PendingGameplay();

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool told_ = false, dropped_ = false, valve220_ = false;
        PrefabMap::Layout layout_ = PrefabMap::Layout::FlushLeft;
    };
    // Starts planning the gameplay stage for the placements.
    void StartGameplay();
    // Waits for the plan begun by StartGameplay (true when none was begun)
    // and tells it; its entities go into gameplay_text_, laid out as the
    // passes were told. False, after telling the user, when the plan cannot
    // be made.
    bool FinishGameplay();
    bool ReportGameplay(PendingGameplay& pending);

    const Config& config_;
    std::optional<GameplayInput> gameplay_;
    // The prefab maps' files of the last Prepare, which the copies and the
    // gameplay stage (pending_, which goes first) read.
    std::unique_ptr<PieceMaps> maps_;
    std::unique_ptr<PendingGameplay> pending_;
    LevelPlan plan_;
    std::string gameplay_text_;
    MapStats gameplay_stats_;  // what gameplay_text_ adds
    std::optional<GridPos> exit_cell_;
    std::map<std::string, CachedPrefab> cache_;
    std::vector<CachedPrefab*> used_;  // of cache_, in the order of first use
    std::vector<Placement> placements_;
    MapStats stats_;
    std::size_t placed_ = 0;
    std::size_t unreadable_ = 0;  // prefab maps that could not be read
    bool valve220_ = false;       // some prefab has Valve 220 faces
    bool map_written_ = false;
};
