/*
 * Predicts from the foundry's prefab maps how many brushes and light bytes a level will hold, and
 * words a warning when a limit is passed. Measure turns one map into figures without touching
 * shared state; MeasureFoundry collects those figures in pieces_, replacing what was there. The
 * two Expected methods average pieces_ per cell and scale by the cells asked for, and Warnings
 * compares the results with the limits. MeasureFoundry has to run first: with no pieces both
 * estimates are 0 and no warning appears.
 */
#include "server/level_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "checks/brush_solid.h"
#include "mapfile/map_geometry.h"

namespace {
std::string Whole(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// The light samples of a face: its extent on the axis plane it faces most,
// one sample every 16 units and one more on each axis, as the light step
// lays its samples out.
double FaceSamples(const std::vector<Vec3>& face, const Vec3& normal) {
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const Vec3& p : face) {
        const double u = ax >= ay && ax >= az ? p.y : p.x;
        const double v = az >= ax && az >= ay ? p.y : p.z;
        lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u);
        lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
    }
    const double size = LevelEstimate::LIGHT_SAMPLE_SIZE;
    // A 128 x 64 face gives (8 + 1) * (4 + 1) = 45 samples; a side of 130 rounds up to 9 steps, so
    // 10 samples.
    return (std::ceil((hi[0] - lo[0]) / size) + 1) * (std::ceil((hi[1] - lo[1]) / size) + 1);
}

Vec3 Centre(const std::vector<Vec3>& face) {
    Vec3 sum;
    for (const Vec3& p : face) sum = sum + p;
    // Divides by the corner count, so the face must not be empty; Measure skips faces with fewer
    // than 3 corners before calling this.
    return sum * (1.0 / static_cast<double>(face.size()));
}
}  // namespace

// Only faces the player can see are lit: a face whose centre looks into
// another brush of the piece, or out of the piece's bounds (at a neighbour
// or the void), is left out, as the compiler leaves it out.
bool LevelEstimate::Measure(const std::string& map_path, Piece& piece, std::string* why) {
    MapGeometry map;
    if (!map.Load(map_path, why)) return false;
    // Cleared only after the map has loaded, so a failed read leaves the caller's piece as it was.
    // This also zeroes cells, which the caller sets afterwards.
    piece = Piece();
    std::vector<BrushSolid> solids;
    for (const MapEntity& entity : map.entities)
        for (const MapBrush& brush : entity.brushes) {
            // Counted before the solid is built: a brush that yields no solid still adds to the
            // brushes, but not to the light.
            ++piece.brushes;
            BrushSolid solid;
            std::string ignored;
            if (solid.Build(brush, &ignored)) solids.push_back(std::move(solid));
        }
    if (solids.empty()) return true;
    Vec3 low = solids[0].low, high = solids[0].high;
    for (const BrushSolid& s : solids) {
        low = {std::min(low.x, s.low.x), std::min(low.y, s.low.y), std::min(low.z, s.low.z)};
        high = {std::max(high.x, s.high.x), std::max(high.y, s.high.y), std::max(high.z, s.high.z)};
    }
    double samples = 0;
    for (std::size_t i = 0; i < solids.size(); ++i)
        for (std::size_t f = 0; f < solids[i].faces.size(); ++f) {
            const std::vector<Vec3>& face = solids[i].faces[f];
            if (face.size() < 3) continue;
            // With piece bounds of 0 to 256, an outer wall at x = 256 facing +x probes x = 257 and
            // is skipped, while a floor top at z = 16 probes z = 17 and stays.
            const Vec3 probe = Centre(face) + solids[i].planes[f].normal * 1.0;
            if (probe.x < low.x || probe.y < low.y || probe.z < low.z || probe.x > high.x ||
                probe.y > high.y || probe.z > high.z)
                continue;
            bool buried = false;
            // This one point decides for the whole face, so a partly covered face counts in full
            // or not at all.
            for (std::size_t j = 0; j < solids.size() && !buried; ++j)
                buried = j != i && solids[j].Contains(probe);
            if (!buried) samples += FaceSamples(face, solids[i].planes[f].normal);
        }
    piece.light_bytes = samples * LIGHT_SAMPLE_BYTES;
    return true;
}


void LevelEstimate::MeasureFoundry(const Foundry& foundry, const std::string& source_directory) {
    pieces_.clear();
    for (const PrefabModule& m : foundry.modules) {
        // Keeps cells above 0 in every stored piece, as the Expected methods divide by it.
        if (m.cells.empty()) continue;
        Piece piece;
        if (!Measure(source_directory + m.map_name, piece, nullptr)) continue;
        piece.cells = static_cast<std::int64_t>(m.cells.size());
        pieces_.push_back(piece);
    }
}

double LevelEstimate::ExpectedBrushes(double cells) const {
    double per_cell = 0;
    // Each piece weighs the same whatever its size: 30 brushes in 1 cell and 40 in 4 cells average
    // (30 + 10) / 2 = 20 a cell, so 500 cells give 10000.
    for (const Piece& p : pieces_) per_cell += static_cast<double>(p.brushes) / p.cells;
    return pieces_.empty() ? 0.0 : per_cell / pieces_.size() * cells;
}

double LevelEstimate::ExpectedLightBytes(double cells) const {
    double per_cell = 0;
    for (const Piece& p : pieces_) per_cell += p.light_bytes / p.cells;
    return pieces_.empty() ? 0.0 : per_cell / pieces_.size() * cells;
}

std::vector<std::string> LevelEstimate::Warnings(double cells, const std::string& grid) const {
    std::vector<std::string> out;
    const double brushes = ExpectedBrushes(cells);
    if (brushes > MAX_BRUSHES)
        out.push_back("a level of " + grid + " is expected to hold about " + Whole(brushes) +
                      " brushes (" + Whole(cells) + " cells of the foundry's pieces); the BSP " +
                      "compiler takes at most " + std::to_string(MAX_BRUSHES) +
                      ", so the BSP step will likely fail: lower x, y, z or percent_to_fill");
    const double light = ExpectedLightBytes(cells);
    if (light > MAX_LIGHT_BYTES)
        out.push_back("a level of " + grid + " is expected to need about " + Whole(light) +
                      " bytes of light data (" + Whole(light / LIGHT_SAMPLE_BYTES) +
                      " samples of 16 x 16 units, 3 bytes each); the light data lump holds " +
                      std::to_string(MAX_LIGHT_BYTES) +
                      " (2 MiB), so the light step will likely fail: lower x, y, z or "
                      "percent_to_fill");
    return out;
}
