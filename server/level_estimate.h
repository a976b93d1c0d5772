#pragma once
// What a level is expected to hold, against the limits of the compile tools
// and of the game: the map brushes of the BSP step, the light data and the
// radiosity patches of the light step, and the entities the game keeps alive.
// Each piece's figures come from its prefab map (all brushes; the faces the
// player can see, one light sample per 16 x 16 units, 3 bytes a sample, and
// a patch per 64 x 64 units; the entities alive in a co-op game at hard
// skill). Before growth a grid is expected to fill its share with cells of
// the pieces' average make-up; once grown, a layout holds the sum of its
// placed pieces, which is what decides whether it is built.
//
// The light step lights faces as the BSP step has split them, which makes
// more samples and patches than the pieces' whole faces do: LIGHT_SCALE and
// PATCH_SCALE carry the factors measured with the real compiler on levels of
// the bundled foundry.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/piece_records.h"
#include "foundation/quake2_facts.h"
#include "foundation/status.h"
#include "growth/template.h"
#include "mapfile/map_geometry.h"
#include "mapfile/piece_maps.h"

class LevelEstimate {
public:
    static constexpr std::int64_t MAX_BRUSHES = q2::MAX_MAP_BRUSHES;
    static constexpr std::int64_t MAX_LIGHT_BYTES = q2::MAX_MAP_LIGHTING;
    static constexpr double LIGHT_SAMPLE_SIZE = q2::LIGHT_SAMPLE_SIZE;
    static constexpr int LIGHT_SAMPLE_BYTES = q2::LIGHT_SAMPLE_BYTES;
    static constexpr double LIGHT_SCALE = 0.94;
    static constexpr double PATCH_SCALE = 1.08;
    // A layout is built when every compiler figure stays below this share of
    // its limit, so that the estimate's error does not reach the compile
    // tools. (The live entities are counted, not estimated, and the gameplay
    // stage thins its population to fit.)
    static constexpr double HEADROOM = 0.97;

    struct Piece {
        std::int64_t brushes = 0;
        double light_bytes = 0;
        double patches = 0;
        std::int64_t live_entities = 0;
        std::int64_t map_entities = 0;  // what the client carries into the map
        std::int64_t cells = 0;
    };

    // What a level is expected to hold.
    struct Figures {
        double brushes = 0, light_bytes = 0, patches = 0, live_entities = 0, map_entities = 0;
    };

    // One figure past its limit.
    struct Excess {
        std::string what;  // "light data"
        double expected = 0, limit = 0;
    };

    virtual ~LevelEstimate() = default;

    // The figures of one prefab map; fails when it cannot be read.
    // The work grows with the map's faces and brushes, not their product.
    static Status Measure(const std::string& map_path, Piece& piece);
    static void Measure(const MapGeometry& map, Piece& piece);

    // Measures every module of the foundry whose map can be read (those that
    // cannot are left to the client to report).
    void MeasureFoundry(const Foundry& foundry, const std::string& source_directory);
    // The same with the maps of maps (read there once for the whole run),
    // taking the figures of a map records holds for its bytes, and keeping
    // there those measured (records may be null).
    void MeasureFoundry(const Foundry& foundry, PieceMaps& maps, PieceRecords* records = nullptr);

    std::size_t PiecesMeasured() const { return pieces_.size(); }

    // The sum of the pieces placed in layout, plus the world, the game's own
    // live entities, and what the gameplay stage adds: population_live of
    // the live ones, gameplay_entities of the map's.
    Figures ForLayout(const Template& layout, double population_live, double gameplay_entities = 0) const;
    // The same for a level filling cells cells with the pieces' average cell.
    Figures ForCells(double cells, double population_live, double gameplay_entities = 0) const;
    // The modules of such a level.
    double ModulesForCells(double cells) const;
    // The figures past HEADROOM of their limits, in the order brushes, light
    // data, patches, live entities, map entities.
    static std::vector<Excess> Exceeded(const Figures& figures);
    // "light data 2310000 of 2097152 bytes, patches 70100 of 65535": each excess.
    static std::string Describe(const std::vector<Excess>& excess);
    // The shares of the figures' limits that the fullest one uses.
    static double Fullest(const Figures& figures);

private:
    // A piece's figures as records keep them (cells aside), and back.
    static std::string Record(const Piece& piece);
    static bool FromRecord(const std::string& bytes, Piece& piece);

    std::vector<Piece> pieces_;
    std::unordered_map<std::int32_t, std::size_t> index_of_id_;  // a module id's piece
};
