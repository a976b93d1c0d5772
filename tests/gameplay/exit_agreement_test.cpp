// The server knows where the client will put the exit: the preview marks the
// module that the client's gameplay stage chooses for the same layout and seed.
#include <gtest/gtest.h>

#include "client/map_assembler.h"
#include "foundation/config.h"
#include "server/level_builder.h"
#include "tests/support/succeeded.h"

namespace {

TEST(ExitAgreement, TheServersExitCellIsTheClients) {
    Config s;
    s.source_directory = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    s.x = 6;
    s.y = 6;
    s.z = 2;
    s.percent_to_fill = 0.5f;
    for (std::uint32_t seed : {3u, 8u}) {
        LevelBuilder generator(s);
        generator.SetSeed(seed);
        ASSERT_TRUE(Succeeded(generator.Start()));
        ASSERT_TRUE(Succeeded(generator.GrowLayout()));
        const std::optional<GridPos> exit = generator.ExitCell();
        ASSERT_TRUE(exit);

        MapAssembler assembler(s);
        assembler.foundry = generator.foundry;
        assembler.layout = generator.grower.layout;
        ASSERT_TRUE(assembler.EnableGameplay(generator.StartOrigin(), seed, "", "sample"));
        std::string text;
        ASSERT_TRUE(assembler.BuildMap(text));
        EXPECT_NE(text.find("target_changelevel"), std::string::npos);
        EXPECT_EQ(assembler.ExitCell(), exit) << "seed " << seed;
    }
}

}  // namespace
