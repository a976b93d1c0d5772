// The programs unpacked where a Steam copy of the game lives, as the README
// tells users to: the first run's defaults send the level to that game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds an install tree in a temporary folder and runs the real server in it twice, first to
// write the settings and then to make a level. From bin, three folders up is velloran, tools, then
// the game folder.
TEST(Win32Install, FirstRunSendsTheLevelToTheGameThreeFoldersUp) {
    TempDir root;
    const std::string game = root.Path("Steam\\steamapps\\common\\Quake 2");
    root.Write("Steam/steamapps/common/Quake 2/baseq2/pak0.pak", "");
    const std::string prefix = game + "\\tools\\velloran";
    std::error_code ec;
    fs::create_directories(prefix + "\\bin", ec);
    fs::create_directories(prefix + "\\maps", ec);
    // Both programs land side by side in bin, without the build folders they came from.
    for (const char* program : {"server\\server.exe", "client\\client.exe"}) {
        const fs::path from = fs::path(VELLORAN_BINARY_DIR) / program;
        ASSERT_TRUE(fs::copy_file(from, prefix + "\\bin\\" + from.filename().string(), ec))
            << from << ": " << ec.message();
    }
    fs::copy(VELLORAN_SOURCE_DIR "/maps/S2", prefix + "\\maps\\S2", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();

    // Quoted: the game folder's name has a blank.
    const std::string server = "\"" + prefix + "\\bin\\server.exe\"";
    const platform::ProcessResult init = platform::RunProcess(server + " -INIT", "");
    ASSERT_TRUE(init.started) << init.error;
    ASSERT_EQ(init.exit_status, 0);
    const std::string ini = prefix + "\\bin\\Velloran.INI";
    // The setting is expected in the form DisplayPath gives, so the comparison goes through it
    // too.
    EXPECT_EQ(platform::GetPrivateProfileString("globals", "target_directory", "", ini),
              platform::DisplayPath(game + "\\baseq2\\maps\\"));
    EXPECT_TRUE(platform::IsDirectory(game + "\\baseq2\\maps"));
    // The second run works from the ini file the first one wrote, with these three settings
    // overwritten.
    for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", key, "", ini));

    const platform::ProcessResult run = platform::RunProcess(server + " --seed 4", "");
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_status, 0);
    // The level must arrive in the game's own maps folder, outside the velloran tree.
    EXPECT_TRUE(platform::IsRegularFile(game + "\\baseq2\\maps\\sample.map"));
}

}  // namespace
