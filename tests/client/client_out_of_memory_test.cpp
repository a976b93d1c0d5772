// Running out of memory anywhere in a client run ends it with a message and
// exit status 1, never an abort, and the old map stays whole. This program
// replaces the global allocation functions so that the n-th allocation of a
// run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "client/client_app.h"
#include "growth/template.h"
#include "growth/template_file.h"
#include "tests/client/client_world.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/box_brush.h"
#include "tests/support/platform_skip.h"

namespace {

using test_support::allocations_left;


TEST(ClientOutOfMemory, EndsWithAMessageAndKeepsTheOldMap) {
    VELLORAN_SKIP_ON_WINDOWS(
        "the standard library's non-throwing file queries there convert names, and so "
        "allocate, where a failure cannot be reported");
    ClientWorld world;
    world.dir.Write("bin/Velloran.INI", "[globals]\ntemplate_directory=" +
                                            world.dir.Path("templates/") +
                                            "\nsource_directory=" + world.dir.Path("foundry/") +
                                            "\ntarget_directory=" + world.dir.Path("maps/") + "\n");
    world.WritePrefab("room.map", test_support::WorldMap(test_support::BoxBrush(0, 0, 0, 64, 64, 8),
                                                         test_support::PointEntity(
                                                             "info_player_start", "32 32 32")));
    world.WriteModule(1, "room.map");
    Template layout;
    layout.Init({3, 3, 1});
    layout.Place({0, 0, 0}, ClientWorld::Module(1, "room.map"));
    layout.Place({2, 1, 0}, ClientWorld::Module(1, "room.map"));
    TemplateFile file;
    const Status stored = file.Write(world.dir.Path("templates/sample.mtf"), layout);
    ASSERT_TRUE(stored) << stored.Text();

    // The n-th allocation fails, for n from the first on, until a run
    // needs fewer allocations than n and succeeds.
    bool succeeded = false;
    for (long n = 1; n < 1000000 && !succeeded; n += 1 + n / 8) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        world.dir.Write("maps/sample.map", "an old map\n");
        world.messages.clear();
        ClientApp app;
        app.executable_path = world.dir.Path("bin/client");
        const std::vector<std::string> args = {"client"};
        allocations_left = n;
        const int status = app.Run(args);
        const bool failed_one = allocations_left == 0;
        allocations_left = 0;
        const std::string map = world.dir.Read("maps/sample.map");
        if (!failed_one) {
            EXPECT_EQ(status, 0) << world.Errors();
            EXPECT_NE(map.find("info_player_start"), std::string::npos);
            succeeded = true;
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(world.Errors().find("out of memory"), std::string::npos) << world.Errors();
        // The old map, or (when memory ran out only after) the new one whole.
        if (world.Errors().find("after the map was written whole") != std::string::npos)
            EXPECT_NE(map.find("info_player_start"), std::string::npos);
        else
            EXPECT_EQ(map, "an old map\n");
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
