#pragma once
// What a grid's level is expected to hold, from the foundry's pieces, before
// any growth: the brushes the compiler's BSP step counts and the light data
// its light step writes. Each piece's figures come from its prefab map (all
// brushes; face areas at one light sample per 16 x 16 units, 3 bytes a
// sample); a level is expected to fill its share of the grid with cells of
// the pieces' average make-up.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/quake2_facts.h"

class LevelEstimate {
public:
    static constexpr std::int64_t MAX_BRUSHES = q2::MAX_MAP_BRUSHES;
    static constexpr std::int64_t MAX_LIGHT_BYTES = q2::MAX_MAP_LIGHTING;
    static constexpr double LIGHT_SAMPLE_SIZE = q2::LIGHT_SAMPLE_SIZE;
    static constexpr int LIGHT_SAMPLE_BYTES = q2::LIGHT_SAMPLE_BYTES;

    struct Piece {
        std::int64_t brushes = 0;
        double light_bytes = 0;
        std::int64_t cells = 0;
    };

    virtual ~LevelEstimate() = default;

    // The figures of one prefab map; false (with *why) when it cannot be read.
    static bool Measure(const std::string& map_path, Piece& piece, std::string* why);

    // Measures every module of the foundry whose map can be read (those that
    // cannot are left to the client to report).
    void MeasureFoundry(const Foundry& foundry, const std::string& source_directory);

    // The expected brushes and light bytes of a level filling cells cells.
    double ExpectedBrushes(double cells) const;
    double ExpectedLightBytes(double cells) const;
    std::size_t PiecesMeasured() const { return pieces_.size(); }

    // The warnings for a level of cells cells (empty when within the limits).
    std::vector<std::string> Warnings(double cells, const std::string& grid) const;

private:
    std::vector<Piece> pieces_;
};
