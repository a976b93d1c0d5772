#include "client/map_assembler.h"

#include <cstdio>
#include <unordered_map>
#include <exception>
#include <utility>

#include "client/piece_writer.h"
#include "foundation/config.h"
#include "foundation/parallel_for.h"
#include "foundation/piece_records.h"
#include "foundation/path_parts.h"
#include "foundation/summary_loader.h"
#include "growth/template_file.h"
#include "mapfile/map_writer.h"
#include "gameplay/gameplay_pieces.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/play_file.h"
#include "gameplay/population_report.h"
#include "gameplay/population_table.h"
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

bool MapAssembler::Assemble(const std::string& template_path, const std::string& output_path) {
    map_written_ = false;
    bool ok = true;
    const Config& settings = config_;
    if (const Status loaded = foundry.Load(settings.source_directory, settings.QuantumUnits());
        !loaded) {
        platform::ShowError("cannot load the prefab foundry: " + loaded.Text());
        ok = false;
    }

    TemplateFile template_file;
    if (const Status read = template_file.Read(template_path, layout, foundry); !read) {
        platform::ShowError(read.Text() + "; no map written");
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

    // The server leaves a play file beside the template file it writes; a
    // template without one is assembled as its prefabs are.
    const std::string play_path = PlayFile::PathFor(template_path);
    if (platform::FileExists(play_path)) {
        PlayFile play;
        const Status read = play.Read(play_path);
        if (!read) {
            platform::ShowError(read.Text() + "; no map written");
            return false;
        }
        PathParts parts;
        parts.Split(template_path);
        if (!EnableGameplay(play.start, play.seed, play.next_map, parts.Compose(PathParts::Name),
                            play.pack)) {
            platform::ShowError("no map written (without " + play_path +
                                " the map is assembled without the gameplay stage)");
            return false;
        }
    }

    if (!Prepare()) ok = false;
    // The new map is written beside the old one and replaces it only once whole.
    TextFile output;
    if (const Status opened = output.Open(output_path, "wt"); !opened) {
        FinishGameplay();  // (what it tells comes first)
        platform::ShowError("cannot write the map " + platform::DisplayPath(output_path) + ": " + opened.SystemError());
        return false;
    }
    // A map with a piece missing would leak, one with a module left out is
    // not the layout: then no map is written, and the old one stays as it was.
    if (!ok) {
        output.Discard();
        platform::ShowError(
            "no map written: " +
            (unreadable_ > 0 ? Plural(unreadable_, "prefab map cannot", "prefab maps cannot") + " be read"
                             : std::string("the errors above")) +
            "; " + platform::DisplayPath(output_path) + " is left as it was");
        return false;
    }
    // The map goes out piece by piece as the passes write it, indented as
    // they write it, so that it is never held whole; a large one is written
    // on a thread of its own while the next pieces are made.
    std::setvbuf(output.Stream(), nullptr, _IONBF, 0);
    PieceWriter writer(output.Stream(), CopiedBytes() >= THREADED_WRITE_BYTES);
    std::string piece = Header();
    const bool planned =
        WritePasses(piece, [&](std::string& text) { writer.Write(text); }, PrefabMap::Layout::Indented);
    const bool fin = writer.Finish();
    if (!planned) {
        output.Discard();
        platform::ShowError("no map written: the errors above; " + platform::DisplayPath(output_path) +
                            " is left as it was");
        return false;
    }
    if (!fin) {
        output.Discard();
        platform::ShowError("cannot write the map " + platform::DisplayPath(output_path) + ": " +
                            writer.Error());
        return false;
    }
    if (const Status closed = output.Finish(); !closed) {
        platform::ShowError("cannot write the map " + platform::DisplayPath(output_path) + ": " + closed.SystemError());
        return false;
    }
    map_written_ = true;
    return ok;
}

std::string MapAssembler::Header() const {
    return MapWriter::Header(config_.summary.game_type == 1, valve220_);
}

// Walks the grid z outermost, then y, then x, and collects every origin cell
// with its module. A template never sized has no cells to walk.
void MapAssembler::CollectPlacements(std::vector<Placement>& placements, bool& ok) {
    const GridBounds& b = layout.bounds;
    if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) return;
    std::int32_t last_id = 0;
    const PrefabModule* module = nullptr;
    for (std::int32_t z = b.low.z; z <= b.high.z; ++z) {
        for (std::int32_t y = b.low.y; y <= b.high.y; ++y) {
            for (std::int32_t x = b.low.x; x <= b.high.x; ++x) {
                const Cell cell = layout.CellAt({x, y, z});
                if (cell.module_id == 0) continue;
                if (cell.module_id != last_id || !module) {
                    module = foundry.FindById(cell.module_id);
                    last_id = cell.module_id;
                }
                if (!module) {
                    platform::ShowError("cell " + CellText(cell.pos) + " names module " +
                                        std::to_string(cell.module_id) +
                                        ", which the foundry lacks");
                    ok = false;
                    continue;
                }
                placements.push_back({cell, module});
            }
        }
    }
}

// Each prefab map is read and parsed once per run, whatever the number of
// its copies.
std::string MapAssembler::CacheKey(const std::string& path, const PrefabModule& module) {
    if (module.orientation.IsIdentity()) return path;
    return path + '\n' + std::to_string(module.orientation.Code());
}

// Reads every prefab map the placements use, on the machine's cores, each
// once (as it lies: turned copies have their own); their problems are told
// in the order of first use. Each placement is given its entry of the
// cache, found once for each module.
void MapAssembler::ReadMaps() {
    const std::string& source = config_.source_directory;
    const GridPos units = config_.QuantumUnits();
    struct Read {
        const PrefabModule* module;
        CachedPrefab* entry;
    };
    std::vector<Read> reads;
    std::unordered_map<const PrefabModule*, CachedPrefab*> entry_of;
    for (Placement& p : placements_) {
        const auto [known, fresh] = entry_of.emplace(p.module, nullptr);
        if (fresh) {
            const std::string path = source + p.module->map_name;
            const auto [at, added] = cache_.try_emplace(CacheKey(path, *p.module));
            known->second = &at->second;
            if (added) {
                at->second.path = path;
                reads.push_back({p.module, &at->second});
                used_.push_back(&at->second);
            }
        }
        p.entry = known->second;
    }
    // The readers start away from this thread's core: one run first on it
    // would keep it waiting.
    ParallelFor(reads.size(), [&](std::size_t i) {
        CachedPrefab& entry = *reads[i].entry;
        const PrefabModule& module = *reads[i].module;
        entry.map.quantum_units = units;
        const PieceTurn turn(module.orientation, module.DrawnExtent(), units);
        // As the gameplay stage read it, or reads it now; a file it cannot
        // read is read here, to tell why.
        const std::shared_ptr<const std::string> bytes = maps_->Bytes(module.map_name);
        entry.read = bytes ? entry.map.Load(entry.path, *bytes, turn) : entry.map.Load(entry.path, turn);
        if (entry.read) entry.bytes = entry.map.Bytes();
    }, 0, platform::Thread::Start::AwayFromParent);
    for (const Read& read : reads)
        if (read.entry->read)
            for (const std::string& problem : read.entry->map.Problems())
                platform::ShowWarning(read.entry->path + ": " + problem);
}

// Collects the placements and reads their prefab maps, naming every one
// that cannot be read; places the level in the world and decides which
// names each copy renames.
bool MapAssembler::Prepare() {
    pending_.reset();
    // Each prefab map's file is read once, for the copies and the gameplay stage.
    maps_ = std::make_unique<PieceMaps>(config_.source_directory);
    cache_.clear();
    used_.clear();
    placements_.clear();
    placed_ = 0;
    unreadable_ = 0;
    valve220_ = false;
    bool ok = true;
    CollectPlacements(placements_, ok);
    gameplay_text_.clear();
    gameplay_stats_ = MapStats{};
    // The gameplay stage needs the layout alone: it runs beside the reading
    // of the prefab maps and the world pass, and is told of when the entity
    // pass needs it.
    if (ok && gameplay_) StartGameplay();

    ReadMaps();
    std::vector<const CachedPrefab*> unreadable;  // in the order of first use
    std::unordered_map<const CachedPrefab*, std::vector<const Placement*>> uses;
    for (Placement& p : placements_) {
        if (p.entry->read) {
            p.map = &p.entry->map;
            ++placed_;
            ++p.entry->copies;
            continue;
        }
        ok = false;
        std::vector<const Placement*>& cells = uses[p.entry];
        if (cells.empty()) unreadable.push_back(p.entry);
        cells.push_back(&p);
    }
    unreadable_ = unreadable.size();
    for (const CachedPrefab* entry : unreadable) {
        const std::vector<const Placement*>& cells = uses[entry];
        const Placement& p = *cells.front();
        std::string where =
            p.module->Name() + " at cell " + CellText(p.cell.pos);
        if (cells.size() > 1)
            where += " and " + Plural(cells.size() - 1, "more cell", "more cells");
        platform::ShowError(entry->read.Text() + " (the prefab map of " + where + ")");
    }
    // Copies of one prefab map, turned or not, by its path; and one of
    // its maps (every turn of it uses the same names).
    std::map<std::string, std::size_t> copies;
    std::map<std::string, const PrefabMap*> map_of_path;
    for (const CachedPrefab* entry : used_) {
        if (!entry->read) continue;
        copies[entry->path] += entry->copies;
        map_of_path.emplace(entry->path, &entry->map);
    }
    for (CachedPrefab* entry : used_) entry->copies = copies[entry->path];

    // A name that pieces of more than one prefab use links them: it keeps
    // its spelling. The others are the prefab's own and get a suffix per
    // copy, when there is more than one copy.
    std::map<std::string, std::size_t> users;
    for (const auto& [path, map] : map_of_path)
        for (const std::string& name : map->UsedNames()) ++users[name];
    std::set<std::string> shared;
    for (const auto& [name, count] : users)
        if (count > 1) shared.insert(name);
    const GridPos units = config_.QuantumUnits();
    const LevelPlacement::Offset offset = LevelPlacement::For(layout.bounds.size, units);
    bool standard = false;
    for (auto& [path, entry] : cache_) {
        if (!entry.read) continue;
        entry.map.SetSharedNames(shared);
        entry.map.level_offset = offset;
        valve220_ = valve220_ || entry.map.HasValve220Faces();
        standard = standard || entry.map.HasStandardFaces();
    }
    for (Placement& p : placements_) p.copies = p.map ? p.entry->copies : 0;
    if (valve220_ && standard)
        platform::ShowWarning(
            "the prefab maps mix Standard and Valve 220 faces; the map is marked Valve 220, "
            "and level editors may not open it");
    // A stage whose input is not whole is not told of.
    if (!ok) pending_.reset();
    return ok;
}

// Pass 1 writes every world brush inside one worldspawn, whose keys come
// from the first module in walk order that has a world entity (a bare
// classname when none has); pass 2 writes the other entities, the player
// starts only of the first module whose prefab map was read. The names of a
// prefab placed more than once that no other prefab uses get the copy's
// number, so copies of one prefab keep apart.
// The compiler reads Valve 220 faces only in a map whose world says so:
// the key goes among the world's keys (after its opening line) unless the
// first module's world already has it.
void MapAssembler::MarkValve220(std::string& text, std::size_t world_start, const std::string& indent) {
    const std::size_t open = text.find("{\n", world_start);
    if (open == std::string::npos) return;
    // The world's keys end where its first brush begins.
    std::size_t keys_end = text.find("{\n", open + 2);
    if (keys_end == std::string::npos) keys_end = text.size();
    if (text.find("\"mapversion\"", open) < keys_end) return;
    text.insert(open + 2, indent + MAPVERSION_220 + "\n");
}

bool MapAssembler::BuildMap(std::string& text) {
    bool ok = Prepare();
    text.clear();
    if (!WritePasses(text, {}, PrefabMap::Layout::FlushLeft)) ok = false;
    return ok;
}

std::size_t MapAssembler::CopiedBytes() const {
    std::size_t bytes = 0;
    for (const Placement& p : placements_)
        if (p.map) bytes += p.entry->bytes;
    return bytes;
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
    stats_ = MapStats{};
    // The gameplay stage's entities can be written now, beside the passes.
    if (pending_) pending_->Tell(valve220_, layout);
    const std::size_t estimate = 64 + CopiedBytes();
    // Room for every copy, their coordinates grown by some digits, at once;
    // or for a piece and the module that ends it.
    text.reserve(text.size() + (flush ? 2 * PIECE_SIZE : estimate + estimate / 8));

    // The world's keys come first: a bare classname unless some module has a world entity.
    bool keys_written = false;
    for (const Placement& p : placements_)
        keys_written = keys_written || (p.map && p.map->HasWorldEntity());
    const std::string indent = layout == PrefabMap::Layout::Indented ? "  " : "";
    if (!keys_written) {
        text += "{\n" + indent + "\"classname\" \"worldspawn\"\n";
        if (valve220_) text += indent + MAPVERSION_220 + "\n";
        ++stats_.entities;
    }
    bool first_world = true;
    for (const Placement& p : placements_) {
        if (!p.map || !p.map->HasWorldEntity()) continue;
        const std::size_t world_start = text.size();
        p.map->WriteWorldBrushes(text, p.cell.pos, first_world, &stats_, layout);
        if (first_world && valve220_) MarkValve220(text, world_start, indent);
        first_world = false;
        module_done();
    }
    text += "}\n";

    // With the gameplay stage, the player start is the one it places.
    const bool planned = FinishGameplay();
    stats_.entities += gameplay_stats_.entities;
    stats_.brushes += gameplay_stats_.brushes;
    stats_.player_starts += gameplay_stats_.player_starts;
    bool first_module = !gameplay_;
    for (std::size_t i = 0; i < placements_.size(); ++i) {
        const Placement& p = placements_[i];
        if (!p.map) continue;
        p.map->WriteEntities(text, p.cell.pos, first_module,
                             p.copies > 1 ? "_" + std::to_string(i + 1) : std::string(),
                             &stats_, layout);
        first_module = false;
        module_done();
    }
    text += gameplay_text_;
    if (flush) {
        flush(text);
        text.clear();
    }
    return planned;
}

bool MapAssembler::EnableGameplay(const GridPos& start, std::uint32_t seed,
                                  const std::string& next_map, const std::string& level_name,
                                  const PackPosition& pack) {
    gameplay_.reset();
    plan_ = LevelPlan();
    exit_cell_.reset();
    const Config& settings = config_;
    GameplaySettings play;
    const Status loaded = play.Read(settings);
    if (!loaded) {
        platform::ShowError(loaded.Text());
        return false;
    }
    PopulationTable table;
    const Status population = table.Read(settings.summary, SummaryLoader::ReadPath(settings.source_directory));
    if (!population) {
        platform::ShowError(population.Text());
        return false;
    }
    // The start is a placed module's origin: a cell the template names a
    // module of the foundry in.
    if (!layout.Contains(start) || layout.CellAt(start).module_id == 0 ||
        !foundry.FindById(layout.CellAt(start).module_id)) {
        platform::ShowError("gameplay: the start cell " + CellText(start) +
                            " holds no placed module's origin");
        return false;
    }
    if (!next_map.empty()) play.next_map = next_map;
    gameplay_ = GameplayInput{start, seed, level_name, pack, std::move(play), std::move(table)};
    return true;
}

void MapAssembler::PendingGameplay::Tell(bool valve220, PrefabMap::Layout layout) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (told_ || dropped_) return;
        told_ = true;
        valve220_ = valve220;
        layout_ = layout;
    }
    changed_.notify_all();
}

void MapAssembler::PendingGameplay::Drop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (told_) return;
        dropped_ = true;
    }
    changed_.notify_all();
}

bool MapAssembler::PendingGameplay::Told(bool& valve220, PrefabMap::Layout& layout) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return told_ || dropped_; });
    valve220 = valve220_;
    layout = layout_;
    return told_;
}

MapAssembler::PendingGameplay::~PendingGameplay() {
    Drop();
    thread.Join();
}

// The places of every placed piece and the plan, on a thread of its own; it
// reads the layout, the foundry and the settings, which stay as they are
// until FinishGameplay, and tells nothing.
void MapAssembler::StartGameplay() {
    pending_ = std::make_unique<PendingGameplay>();
    PendingGameplay& pending = *pending_;
    pending.level.pack = gameplay_->pack;
    pending.thread = platform::Thread([this, &pending] {
        try {
            const Config& settings = config_;
            // The pieces' walks as earlier runs (the server's among them) kept them.
            const std::shared_ptr<PieceRecords> records = PieceRecords::In(settings.template_directory);
            GameplayPieces pieces(*maps_, settings.QuantumUnits(), records.get());
            pending.planned = pending.level.Plan(layout, foundry, pieces, gameplay_->start, gameplay_->seed,
                                                 gameplay_->settings, gameplay_->table, gameplay_->level_name);
            records->Save();  // (a folder it cannot be written to keeps none)
            if (pending.planned && gameplay_->settings.Single())
                pending.population = PopulationReport::Of(pending.level.plan, gameplay_->table,
                                                          layout.FilledCount())
                                         .Line();
            bool valve220 = false;
            PrefabMap::Layout spelling = PrefabMap::Layout::FlushLeft;
            if (pending.planned && pending.Told(valve220, spelling)) {
                pending.text = pending.level.EntityText(settings.QuantumUnits(), &pending.entities,
                                                        &pending.brushes, valve220);
                if (spelling == PrefabMap::Layout::Indented)
                    pending.text = MapWriter::Indented(pending.text);
            }
        } catch (...) {
            pending.failure = std::current_exception();
        }
    }, platform::Thread::Start::AwayFromParent);
}

bool MapAssembler::FinishGameplay() {
    if (!pending_) return true;
    const std::unique_ptr<PendingGameplay> pending = std::move(pending_);
    pending->Drop();  // (unless the passes have told it)
    pending->thread.Join();
    if (pending->failure) std::rethrow_exception(pending->failure);
    return ReportGameplay(*pending);
}

// Tells the plan, and keeps its entities as map text.
bool MapAssembler::ReportGameplay(PendingGameplay& pending) {
    LevelGameplay& level = pending.level;
    const Status& planned = pending.planned;
    if (!planned) {
        platform::ShowError("gameplay: " + planned.Text());
        return false;
    }
    for (const std::string& warning : level.warnings) platform::ShowWarning("gameplay: " + warning);
    plan_ = std::move(level.plan);
    exit_cell_ = level.ExitCell();
    for (const std::string& note : plan_.notes) platform::ShowWarning("gameplay: " + note);
    gameplay_text_ = std::move(pending.text);
    gameplay_stats_.entities = static_cast<std::int64_t>(pending.entities);
    gameplay_stats_.brushes = static_cast<std::int64_t>(pending.brushes);
    gameplay_stats_.player_starts = static_cast<std::int64_t>(plan_.Count(EntityRole::Start));
    std::string summary = "gameplay: start at cell " + CellText(gameplay_->start);
    if (level.ExitCell()) summary += ", exit at cell " + CellText(*level.ExitCell()) + " to " + plan_.next_map;
    summary += ", " + std::to_string(plan_.Count(EntityRole::Monster)) + " monsters, " +
               std::to_string(plan_.Count(EntityRole::Item)) + " items, " +
               std::to_string(plan_.Count(EntityRole::Deathmatch)) + " deathmatch and " +
               std::to_string(plan_.Count(EntityRole::Coop)) + " co-op spawns";
    platform::ShowInfo(summary);
    if (pending.population) platform::ShowInfo("gameplay: " + *pending.population);
    return true;
}
