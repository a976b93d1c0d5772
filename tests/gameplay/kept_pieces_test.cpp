// What a run keeps of the pieces (their measured figures, their walked
// places) gives the next run exactly what working them out again gives,
// and a piece whose map changed is worked out again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/piece_records.h"
#include "gameplay/gameplay_pieces.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/population_table.h"
#include "mapfile/piece_maps.h"
#include "server/level_builder.h"
#include "server/level_estimate.h"
#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

struct Outcome {
    std::string entities;
    std::vector<std::string> warnings;
    std::optional<GridPos> exit;
    LevelEstimate::Figures figures;
};

// The gameplay stage and the estimate of the grown layout, the pieces read
// from dir, through records when given.
Outcome Work(const LevelBuilder& grown, const Config& s, PieceRecords* records) {
    PieceMaps maps(s.source_directory);
    GameplayPieces pieces(maps, s.QuantumUnits(), records);
    LevelGameplay level;
    EXPECT_TRUE(level.Plan(grown.grower.layout, grown.foundry, pieces, grown.StartOrigin(), 5,
                           GameplaySettings(), PopulationTable::Defaults(), "sample"));
    LevelEstimate estimate;
    estimate.MeasureFoundry(grown.foundry, maps, records);
    return {level.EntityText(s.QuantumUnits()), level.warnings, level.ExitCell(),
            estimate.ForCells(100, 10, 5)};
}

void ExpectSame(const Outcome& kept, const Outcome& worked) {
    EXPECT_EQ(kept.entities, worked.entities);
    EXPECT_EQ(kept.warnings, worked.warnings);
    EXPECT_EQ(kept.exit, worked.exit);
    EXPECT_EQ(kept.figures.brushes, worked.figures.brushes);
    EXPECT_EQ(kept.figures.light_bytes, worked.figures.light_bytes);
    EXPECT_EQ(kept.figures.patches, worked.figures.patches);
    EXPECT_EQ(kept.figures.live_entities, worked.figures.live_entities);
    EXPECT_EQ(kept.figures.map_entities, worked.figures.map_entities);
}

TEST(KeptPieces, TheNextRunGetsWhatWorkingThemOutGivesAndAChangedMapIsWorkedAgain) {
    TempDir dir;
    const std::string foundry = dir.Dir() + "S2/";
    std::filesystem::copy(std::string(VELLORAN_SOURCE_DIR) + "/maps/S2", foundry);
    // Every other piece carries marks, one of an unknown kind: marked places
    // of two kinds and a warning, beside the walked pieces.
    bool marked = false;
    for (const auto& entry : std::filesystem::directory_iterator(foundry))
        if (entry.path().extension() == ".map" && (marked = !marked))
            std::ofstream(entry.path(), std::ios::app)
                << "{\n\"classname\" \"info_velloran_spot\"\n\"kind\" \"boss\"\n\"origin\" \"128 128 40\"\n}\n"
                << "{\n\"classname\" \"info_velloran_spot\"\n\"kind\" \"monster\"\n\"origin\" \"96 160 40\"\n}\n";
    Config s;
    s.source_directory = foundry;
    s.x = 8;
    s.y = 8;
    s.z = 1;
    s.percent_to_fill = 0.6f;
    LevelBuilder grown(s);
    grown.SetSeed(5);
    ASSERT_TRUE(Succeeded(grown.Start()));
    ASSERT_TRUE(Succeeded(grown.GrowLayout()));
    const std::string file = dir.Path(PieceRecords::FILE_NAME);

    const Outcome worked = Work(grown, s, nullptr);
    ASSERT_FALSE(worked.warnings.empty());
    {
        PieceRecords first(file);
        ExpectSame(Work(grown, s, &first), worked);
        EXPECT_EQ(first.Hits(), 0u);
        ASSERT_TRUE(first.Save());
    }
    PieceRecords second(file);
    ExpectSame(Work(grown, s, &second), worked);
    const std::size_t kept = second.Size();
    EXPECT_EQ(second.Hits(), kept);  // every piece, none worked out again

    // A placed piece's map changes: a brush more (and its name stays).
    const PrefabModule& placed = *grown.foundry.FindById(grown.grower.layout.CellAt(grown.StartOrigin()).module_id);
    std::ofstream(foundry + placed.map_name, std::ios::app)
        << "{\n\"classname\" \"func_wall\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/wall1_1 0 0 0 1 1\n"
           "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) e1u1/wall1_1 0 0 0 1 1\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/wall1_1 0 0 0 1 1\n"
           "( 8 8 8 ) ( 8 9 8 ) ( 9 8 8 ) e1u1/wall1_1 0 0 0 1 1\n( 8 8 8 ) ( 9 8 8 ) ( 8 8 9 ) e1u1/wall1_1 0 0 0 1 1\n"
           "( 8 8 8 ) ( 8 8 9 ) ( 8 9 8 ) e1u1/wall1_1 0 0 0 1 1\n}\n}\n";
    const Outcome changed = Work(grown, s, nullptr);
    EXPECT_NE(changed.figures.brushes, worked.figures.brushes);
    PieceRecords third(file);
    ExpectSame(Work(grown, s, &third), changed);
    EXPECT_LT(third.Hits(), kept);
}

}  // namespace
