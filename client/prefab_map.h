#pragma once
// One prefab's .map text: its entities as trimmed lines, and the writers that
// copy its world brushes and its other entities into an assembled map, moved
// to a grid position.
//
// The map library's reader reads the text, once: what it refuses (text
// outside entities, a brace that closes nothing, an entity never closed, a
// malformed plane) is refused here too, with its message, and each item it
// reads gives the copy its line, a face its numbers as read. The copy knows
// only braces, entities, key/value lines and plane lines (the map library's
// line reader takes key/value lines apart), and refuses origins that are no
// finite numbers.
//
// Parse also makes the prefab ready to write: the text of both passes with
// every number of its plane and origin lines read once, so that a copy only
// adds its offset to each number and writes the digits, and with the
// indentation of the assembled map already in place when asked for.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/map_stats.h"
#include "foundation/foundry_summary.h"
#include "foundation/grid_pos.h"
#include "foundation/status.h"
#include "foundation/text_file.h"
#include "mapfile/level_placement.h"
#include "mapfile/map_line.h"
#include "mapfile/piece_turn.h"

class PrefabMap {
public:
    // An entity: its lines from the opening "{" to the closing "}", both included.
    using Entity = std::vector<std::string>;
    // How the writers lay out what they write: flush left, as the passes
    // were written, or indented by brace depth as the map file holds it.
    enum class Layout { FlushLeft, Indented };

    // The entities of the last text read, in file order, their lines trimmed.
    std::vector<Entity> entities;
    // The size of one grid cell in map units; a position is moved by
    // position times quantum_units (the foundry summary's; 256 by default).
    GridPos quantum_units{FoundrySummary().quantum_unit_x, FoundrySummary().quantum_unit_y,
                          FoundrySummary().quantum_unit_z};
    // Added to every coordinate after the move (where the level lies in the world).
    LevelPlacement::Offset level_offset;

    PrefabMap() = default;
    virtual ~PrefabMap() = default;

    // Reads the file at path and parses it. Fails when the file cannot be
    // opened or read to its end, or the read refuses it; the map then has no
    // entities, and the failure's message names the file and the line.
    Status Load(const std::string& path);
    // The same for a turned copy of the piece: the file's map as turn
    // turns it. Fails too when it cannot be turned (naming the file, the
    // line and the turn).
    Status Load(const std::string& path, const PieceTurn& turn);
    // The same for the file at path as read elsewhere into text.
    Status Load(const std::string& path, const std::string& text, const PieceTurn& turn);
    // The same on a stream opened elsewhere (fmemopen, for instance); the
    // stream is closed afterwards.
    Status Load(std::FILE* stream);
    // The same on text in memory. Every load reads the text once, with the
    // map library's reader, and fails, naming the line, when that reader
    // refuses it or when a plane or origin line holds a coordinate that is
    // no finite number (nan, inf, 1e400); the map then has no entities.
    // Items sharing a line are noted in Problems().
    Status LoadText(std::string_view text);
    // The size of the text last read.
    std::size_t Bytes() const { return bytes_; }

    // The value of the entity's first key/value line whose key is classname;
    // empty when it has none.
    static std::string ClassName(const Entity& entity);
    // Whether some entity's class name is worldspawn (in any case).
    bool HasWorldEntity() const { return has_world_; }
    // Whether some plane line is spelt Valve 220 (texture axes in brackets),
    // and whether some is Standard.
    bool HasValve220Faces() const { return valve220_faces_; }
    bool HasStandardFaces() const { return standard_faces_; }

    // Pass 1 of the assembly: writes the brushes of the world entity, moved by
    // pos. With first_module the entity's opening brace and key/value lines
    // come first; its closing brace is never written. Always true.
    bool WriteWorldBrushes(std::string& out, const GridPos& pos, bool first_module,
                           MapStats* stats = nullptr, Layout layout = Layout::FlushLeft) const;
    // Pass 2: writes every other entity, moved by pos; info_player_start only
    // with first_module, info_velloran_spot (a gameplay mark) never. Names this prefab defines get name_suffix appended
    // wherever its entities use them, so copies of one prefab stay apart;
    // names marked shared keep their spelling. Always true.
    bool WriteEntities(std::string& out, const GridPos& pos, bool first_module,
                       const std::string& name_suffix = "", MapStats* stats = nullptr,
                       Layout layout = Layout::FlushLeft) const;
    // Moves the coordinates of an origin line or a plane line by pos times
    // quantum_units; any other line is left as it is.
    void TranslateLine(std::string& line, const GridPos& pos, MapStats* stats = nullptr) const;

    // Every name the entities use, defining or referring (the values of
    // targetname, target, killtarget, pathtarget, deathtarget, combattarget
    // and team).
    const std::set<std::string>& UsedNames() const { return used_names_; }
    // Names that other pieces of the level use too: these keep their
    // spelling in every copy.
    void SetSharedNames(const std::set<std::string>& shared);

    // What Parse had to drop or ignore, each naming its line.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    // Text ready to write: the bytes between the parts that change with each
    // copy, in both layouts, and where those parts go.
    struct Offset {
        std::int64_t axis[3];
    };
    // Runs of text between slots up to this long are copied at this width.
    static constexpr std::size_t SHORT_COPY = 16;
    // A distinct number of a block, and the axis it moves along.
    struct Value {
        std::int64_t whole = 0;
        std::uint8_t axis = 0;
        bool operator==(const Value& o) const { return axis == o.axis && whole == o.whole; }
    };
    // A run of text, then the number values[what], or with NAME_STEP the
    // suffix of the defined name what - NAME_STEP.
    struct Step {
        std::uint16_t run = 0;
        std::uint16_t what = 0;
    };
    static constexpr std::uint16_t NAME_STEP = 0x8000;
    // The most distinct numbers a block's steps spell (more: the slots write it).
    static constexpr std::size_t MAX_STEP_VALUES = 512;
    struct Slot {
        std::uint32_t flush_at = 0;     // position in Block::flush
        std::uint32_t indented_at = 0;  // position in Block::indented
        std::int32_t name = -1;         // a defined name: its suffix goes here
        std::uint8_t axis = 0;          // a number: the axis it moves along
        MapLine::Number number;
    };
    struct Block {
        std::string flush, indented;
        std::vector<Slot> slots;
        MapStats counts;  // entities, brushes and player starts; no coordinates
        bool has_bounds = false;
        double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};  // brush corners and origins

        // The largest magnitude of its integral numbers, and whether some
        // number is no integer: how much room a moved number may need (the
        // most until Finish has looked).
        std::uint64_t largest_whole = 0;
        bool any_real = true;

        // The block as a copy writes it fastest, when its numbers are all
        // integers of few kinds: its distinct numbers, each moved and
        // spelt once a copy, and for each layout the steps that copy a run
        // of text and then a number or a suffix. Empty when the slots write it.
        std::vector<Value> values;
        std::vector<std::uint32_t> value_uses;  // by values: the slots that write it
        std::uint32_t name_uses = 0;            // slots of defined names
        std::vector<Step> flush_steps, indented_steps;

        void AddPoint(const double p[3]);
        // Measures the numbers and makes the steps, once every line is in:
        // the texts then end in SHORT_COPY spare bytes (not written).
        void Finish();
        // The most characters a number of the block takes once moved by offset.
        std::size_t NumberRoom(const Offset& offset) const;
        // The text of a layout, without the spare bytes.
        std::size_t TextSize(bool of_indented) const {
            return (of_indented ? indented : flush).size() - (finished ? SHORT_COPY : 0);
        }
        bool finished = false;

    private:
        void MakeSteps();
    };
    // A face line as the one read took it: its nine numbers, and where its
    // texture and parameters lie on its trimmed line.
    struct FaceLine {
        MapLine::Number numbers[9];
        std::uint32_t tail_begin = 0, tail_end = 0;
    };
    class ItemCollector;

    Offset OffsetFor(const GridPos& pos) const;
    void Emit(const Block& block, std::string& out, const Offset& offset, Layout layout,
              std::string_view name_suffix, MapStats* stats) const;
    // Emit's text by the block's steps; by its slots.
    void EmitSteps(const Block& block, std::string& out, const Offset& offset, bool indented,
                   std::string_view name_suffix) const;
    void EmitSlots(const Block& block, std::string& out, const Offset& offset, bool indented,
                   std::string_view name_suffix) const;
    // What compiling lines needs besides the block, and what it finds.
    struct CompileContext {
        const std::vector<std::string>* names = nullptr;  // defined names to rename; sorted
        bool valve220 = false, standard = false;          // face spellings seen
        std::string error;                                // the first refused coordinate
    };
    // Makes one trimmed line ready to write into compiled (its flush text
    // with a line feed, and its slots); a face line with face's numbers, or
    // read from its text without. False when the line holds a coordinate
    // that is no finite number.
    static bool Compile(std::string_view line, std::size_t line_number, const FaceLine* face,
                        CompileContext& context, Block& compiled);
    // Appends a compiled line to both layouts of a block, the indented one
    // after the prefix of the line's depth.
    static void Append(Block& block, std::string_view prefix, const Block& line);
    // The failure of the last load, from error_; it names the file path
    // when error_ starts with it.
    Status Failure(const std::string& path) const;
    // Reads the whole file into text; false, with error_, when it cannot.
    // A load's start: the last load's messages cleared and path read into
    // text; false (the map forgotten, error_ saying why) when it cannot be read.
    bool Begin(const std::string& path, std::string& text);
    bool ReadFile(const std::string& path, std::string& text);
    static bool ReadFile(TextFile& file, std::string& text);
    bool ReadText(std::string_view text);
    // A load's read of the file's text (turned when turn is given).
    Status Parse(const std::string& path, const std::string& text, const PieceTurn* turn);
    void SplitAtBraces(std::string_view text);
    bool CompileBlocks();
    void CollectNames();
    // Leaves nothing to write, after a load that failed.
    void Forget();

    Block world_first_;      // pass 1, first module: keys and brushes
    Block world_later_;      // pass 1, later modules: brushes only
    Block entities_first_;   // pass 2, first module: player starts too
    Block entities_later_;   // pass 2, later modules
    std::vector<std::string> slot_names_;  // the defined names Slot::name counts
    std::vector<bool> shared_;             // by Slot::name: keeps its spelling
    std::vector<std::size_t> entity_lines_;  // line number of each entity's opening brace
    std::vector<std::size_t> entity_faces_;  // each entity's first face in faces_
    std::vector<FaceLine> faces_;            // of the one read, in file order
    std::set<std::string> used_names_;
    bool has_world_ = false;
    bool valve220_faces_ = false;
    bool standard_faces_ = false;
    std::string error_;
    std::vector<std::string> problems_;
    std::size_t bytes_ = 0;
};
