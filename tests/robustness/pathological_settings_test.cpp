// Settings no layout can come from, or that name paths the system cannot
// hold. Each is refused before any work with a message that names the key,
// or handled; either way nothing is written where it does not belong.
// (tests/server ServerRefusals holds the cases of x, y and percent_to_fill
// it covers; these are the rest.)
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "client/client_app.h"
#include "platform/files.h"
#include "tests/server/server_world.h"
#include "tests/support/message_log.h"
#include "tests/support/platform_skip.h"

namespace {

// A directory path longer than the system allows: one part longer than a
// file name may be (below a directory that exists), or a whole longer than a
// path may be.
std::string TooLong(const TempDir& root, bool whole) {
    std::string path = root.Write("deep/.keep", "");
    path.resize(path.size() - 6);
    if (!whole) return path + "/" + std::string(300, 'n') + "/";
    while (path.size() <= 5000) path += "/" + std::string(200, 'p');
    return path + "/";
}

// The system's word for a name too long (Windows says only that the path is not found).
const std::string TOO_LONG = test_support::OnWindows() ? "" : ": File name too long";

struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    // Empty when the run is to succeed: the setting is handled.
    std::string message;
};

void Check(const Case& c, ServerWorld& world) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> settings = {{"client_path", world.WriteClient()}};
    for (const auto& [k, v] : c.settings) settings[k] = v;
    world.WriteSettings(settings);
    MessageLog messages;
    const auto begin = std::chrono::steady_clock::now();
    const int status = world.Run({"--seed", "5"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ::testing::Test::RecordProperty(std::string(c.name) + " seconds", std::to_string(seconds));
    if (c.message.empty()) {
        EXPECT_EQ(status, 0) << messages.all;
        EXPECT_TRUE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
        return;
    }
    EXPECT_NE(status, 0);
    EXPECT_TRUE(messages.Contains(c.message)) << "no \"" << c.message << "\" in\n" << messages.all;
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
}

TEST(PathologicalSettings, ServerRefusesOrHandlesEach) {
    ServerWorld paths;  // only for the long paths below
    const std::string name_too_long = TooLong(paths.root, false);
    const std::string path_too_long = TooLong(paths.root, true);
    const Case cases[] = {
        {"y negative", {{"y", "-1"}}, "setting y"},
        {"z negative", {{"z", "-3"}}, "setting z"},
        {"z not a number", {{"z", "abc"}}, "setting z"},
        {"y huge", {{"y", "100000"}}, "setting y"},
        {"z huge", {{"z", "100000"}}, "setting z"},
        {"x beyond 32 bits", {{"x", "2147483648"}}, "setting x"},
        {"x below 32 bits", {{"x", "-2147483649"}}, "setting x"},
        {"every axis at its largest", {{"x", "1024"}, {"y", "1024"}, {"z", "1024"}},
         "settings x, y, z"},
        {"percent_to_fill infinite", {{"percent_to_fill", "1e400"}}, "percent_to_fill"},
        {"percent_to_fill not a number", {{"percent_to_fill", "abc"}},
         "setting percent_to_fill in "},
        {"empty template_directory", {{"template_directory", ""}}, "setting template_directory"},
        {"empty target_directory", {{"target_directory", ""}}, "setting target_directory"},
        {"template_directory name too long", {{"template_directory", name_too_long}},
         "setting template_directory in "},
        {"template_directory path too long", {{"template_directory", path_too_long}},
         "setting template_directory in "},
        {"target_directory path too long", {{"target_directory", path_too_long}},
         "setting target_directory in "},
        {"source_directory path too long", {{"source_directory", path_too_long}},
         "the foundry directory " + path_too_long},
    };
    for (const Case& c : cases) {
        ServerWorld world;
        world.WriteOneCellFoundry(AllOneCellMasks());
        Check(c, world);
    }
}

TEST(PathologicalSettings, ServerPastTheTemplateFile) {
    // These fail only after the template file is written: the client and the
    // leak check need the target directory, the start needs the client's path.
    ServerWorld paths;
    const std::string path_too_long = TooLong(paths.root, true);
    struct Late {
        const char* name;
        std::map<std::string, std::string> settings;
        std::string message;
    };
    for (const Late& c : {
             Late{"client_path too long", {{"client_path", path_too_long + "client"}},
                  "cannot start the client " + path_too_long + "client (client_path)"},
         }) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        world.WriteOneCellFoundry(AllOneCellMasks());
        std::map<std::string, std::string> settings = {{"client_path", world.WriteClient()}};
        for (const auto& [k, v] : c.settings) settings[k] = v;
        world.WriteSettings(settings);
        MessageLog messages;
        EXPECT_NE(world.Run({"--seed", "5"}), 0);
        EXPECT_TRUE(messages.Contains(c.message)) << "no \"" << c.message << "\" in\n"
                                                  << messages.all;
        EXPECT_TRUE(messages.Contains("the compile tools were not run") ||
                    messages.Contains("cannot start the client"))
            << messages.all;
    }
}

TEST(PathologicalSettings, ClientReportsEach) {
    // The client takes its grid size from the template file; of its settings
    // only the directories matter.
    ServerWorld paths;
    const std::string path_too_long = TooLong(paths.root, true);
    const Case cases[] = {
        {"empty template_directory", {{"template_directory", ""}}, "setting template_directory"},
        {"empty source_directory", {{"source_directory", ""}}, "setting source_directory"},
        {"empty target_directory", {{"target_directory", ""}}, "setting target_directory"},
        {"template_directory path too long", {{"template_directory", path_too_long}},
         path_too_long + "sample.mtf"},
        {"target_directory path too long", {{"target_directory", path_too_long}},
         "cannot write the map " + platform::DisplayPath(path_too_long + "sample.map")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good server run first leaves a template file for the client.
        ServerWorld world;
        world.WriteOneCellFoundry(AllOneCellMasks());
        world.WriteSettings({{"client_path", world.WriteClient()}});
        MessageLog server_messages;
        ASSERT_EQ(world.Run({"--seed", "5"}), 0) << server_messages.all;
        const std::string earlier = world.root.Read("maps/templates/sample.mtf");

        world.WriteSettings(c.settings);
        MessageLog messages;
        ClientApp client;
        client.executable_path = world.root.Path("bin/client");
        EXPECT_EQ(client.Run({"client"}), 1);
        EXPECT_TRUE(messages.Contains(c.message)) << "no \"" << c.message << "\" in\n"
                                                  << messages.all;
        EXPECT_EQ(world.root.Read("maps/templates/sample.mtf"), earlier);
    }
}

}  // namespace
