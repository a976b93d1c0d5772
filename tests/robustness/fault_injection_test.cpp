// Faults injected into a real installation: after a good run, one thing is
// broken and the server runs again with the same seed. Each fault must end
// with a clear message and a non-zero status (a warning and status 0 where the
// level was built before it), and leave every file that was
// there as it was. (The client removes an old map once it has read a valid
// template file, so that no stale map survives a failed run; where the
// client fails, the map may be gone, but never torn.)
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/robustness/installation.h"
#include "tests/robustness/output_checks.h"
#include "tests/support/platform_skip.h"

namespace {

namespace fs = std::filesystem;

struct Fault {
    const char* name;
    // Breaks the installation; used_map is a prefab map the layout uses.
    std::function<void(Installation&, const std::string& used_map)> inject;
    // What the report must hold.
    std::function<std::vector<std::string>(const Installation&, const std::string& used_map)>
        messages;
    // Shell text run before the server, in its own shell (limits).
    const char* before = "";
    // The client fails: its old map may be removed, but never left torn.
    bool client_fails = false;
    // Relies on permission bits, which do not stop root.
    bool needs_permission_bits = false;
    // Needs what only POSIX systems have (devices and FIFOs in the file system).
    bool posix_only = false;
    // Limits the address space, which AddressSanitizer needs a great deal of.
    bool limits_memory = false;
    // The fault comes after the level is built: the run ends with a warning and status 0.
    bool run_succeeds = false;
};

constexpr bool SANITIZED =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// Makes a file or directory one that cannot be written.
void ReadOnly(const std::string& path, bool directory) {
    ::chmod(path.c_str(), directory ? 0555 : 0444);
}

// A directory where a file was, or the other way round.
void ReplaceWithDirectory(const std::string& path) {
    fs::remove_all(path);
    fs::create_directories(path);
}

const Fault FAULTS[] = {
    {"TemplateDirectoryReadOnly",
     [](Installation& w, const std::string&) { ReadOnly(w.Templates(), true); },
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot create " + platform::DisplayPath(w.Templates("sample.mtf"))};
     },
     "", false, true},
    {"TemplateFileReadOnly",
     [](Installation& w, const std::string&) { ReadOnly(w.Templates("sample.mtf"), false); },
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot create " + platform::DisplayPath(w.Templates("sample.mtf")) +
                                         ": file is read-only"};
     }},
    {"TargetDirectoryMissing",
     [](Installation& w, const std::string&) { fs::remove_all(w.Target()); },
     [](const Installation&, const std::string&) {
         return std::vector<std::string>{"setting target_directory in "};
     },
     "", true},
    {"TargetDirectoryIsAFile",
     [](Installation& w, const std::string&) {
         fs::remove_all(w.Target());
         std::FILE* f = std::fopen(w.Target().substr(0, w.Target().size() - 1).c_str(), "w");
         if (f) std::fclose(f);
     },
     [](const Installation&, const std::string&) {
         return std::vector<std::string>{"setting target_directory in "};
     },
     "", true},
    {"SettingsFileReadOnlyAtWriteBack",
     [](Installation& w, const std::string&) { ReadOnly(w.Ini(), false); },
     [](const Installation& w, const std::string&) {
         // The server names its settings file by its own path (with '\\' on Windows).
         return std::vector<std::string>{"warning: the settings were not written back to " +
                                         test_support::NativePath(w.Ini()) +
                                         ": the file is read-only"};
     },
     "", false, false, false, false, true},
    // A full disk, as the writes see it: the file size limit makes every
    // write past it fail (with "File too large" rather than "No space left
    // on device", through the same path).
    {"DiskFullAtTheTemplateFile", [](Installation&, const std::string&) {},
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot write " + platform::DisplayPath(w.Templates("sample.mtf"))};
     },
     "trap '' XFSZ; ulimit -f 0; "},
    // A file-size limit, the signal not ignored: the write fails and is reported.
    {"FileSizeLimitAtTheTemplateFile", [](Installation&, const std::string&) {},
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot write " + platform::DisplayPath(w.Templates("sample.mtf")) +
                                         ": File too large"};
     },
     "ulimit -f 0; "},
    // An allocation that fails ends the run with a word, never an abort.
    {"OutOfMemory",
     [](Installation& w, const std::string&) {
         for (const char* key : {"x", "y"})
             platform::WritePrivateProfileString("template_settings", key, "1024", w.Ini());
         // Cells of 8 units, so that the grid still fits in the game's world.
         for (const char* key : {"quantum_unit_x", "quantum_unit_y", "quantum_unit_z"})
             platform::WritePrivateProfileString("general", key, "8", w.Foundry("summary.INI"));
     },
     [](const Installation&, const std::string&) {
         return std::vector<std::string>{"server: out of memory; the run was stopped"};
     },
     "ulimit -v 60000; ", false, false, true, true},
    {"DiskFullAtTheMap", [](Installation&, const std::string&) {},
     [](const Installation& w, const std::string&) {
         // (The settings the run did not change are not written back.)
         return std::vector<std::string>{"cannot write the map " + platform::DisplayPath(w.Target("sample.map"))};
     },
     "trap '' XFSZ; ulimit -f 4; ", true},
    // The template file was replaced before the play file beside it failed.
    {"PlayFileIsADirectory",
     [](Installation& w, const std::string&) { ReplaceWithDirectory(w.Templates("sample.play")); },
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot write the play file", w.Templates("sample.play")};
     }},
    {"PrefabMapIsADirectory",
     [](Installation& w, const std::string& used) { ReplaceWithDirectory(w.Foundry(used)); },
     [](const Installation& w, const std::string& used) {
         return std::vector<std::string>{w.Foundry(used), "is a directory",
                                         "the client failed with exit status 1"};
     },
     "", true},
    // A map that never ends must not eat the memory or hang; a device is
    // reached only through a link, which leads out of the foundry.
    {"PrefabMapIsADevice",
     [](Installation& w, const std::string& used) {
         fs::remove(w.Foundry(used));
         fs::create_symlink("/dev/zero", w.Foundry(used));
     },
     [](const Installation& w, const std::string& used) {
         return std::vector<std::string>{"cannot load the prefab foundry: ",
                                         "map file \"" + used + "\" leads to /dev/zero, outside "
                                         "the foundry directory " + w.Foundry()};
     },
     "", false, false, true},
    // Links out of the foundry would paste a file from elsewhere into the level.
    {"PrefabMapIsALinkOutOfTheFoundry",
     [](Installation& w, const std::string& used) {
         fs::rename(w.Foundry(used), w.game.Path("elsewhere.map"));
         fs::create_symlink(w.game.Path("elsewhere.map"), w.Foundry(used));
     },
     [](const Installation& w, const std::string& used) {
         return std::vector<std::string>{"map file \"" + used + "\" leads to " +
                                         fs::canonical(w.game.Path("elsewhere.map")).string() +
                                         ", outside the foundry directory " + w.Foundry()};
     },
     "", false, false, true},
    {"DescriptorIsALinkOutOfTheFoundry",
     [](Installation& w, const std::string&) {
         fs::rename(w.Foundry("corner_ne.mmd"), w.game.Path("corner_ne.mmd"));
         fs::create_symlink(w.game.Path("corner_ne.mmd"), w.Foundry("corner_ne.mmd"));
     },
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot load the prefab foundry: " +
                                         w.Foundry("corner_ne.mmd") + ": the descriptor leads to " +
                                         fs::canonical(w.game.Path("corner_ne.mmd")).string() +
                                         ", outside the foundry directory " + w.Foundry()};
     },
     "", false, false, true},
    {"PrefabMapIsAPipe",
     [](Installation& w, const std::string& used) {
         fs::remove(w.Foundry(used));
         ::mkfifo(w.Foundry(used).c_str(), 0644);
     },
     [](const Installation& w, const std::string& used) {
         return std::vector<std::string>{w.Foundry(used) + ": is not a regular file",
                                         "the client failed with exit status 1"};
     },
     "", true, false, true},
    {"DescriptorReplacedByAnEmptyFile",
     [](Installation& w, const std::string&) {
         std::FILE* f = std::fopen(w.Foundry("corner_ne.mmd").c_str(), "wb");
         if (f) std::fclose(f);
     },
     [](const Installation& w, const std::string&) {
         return std::vector<std::string>{"cannot load the prefab foundry: " +
                                         w.Foundry("corner_ne.mmd")};
     }},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class FaultInjection : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultInjection, EndsWithAMessageAndKeepsEveryFile) {
    const Fault& fault = GetParam();
    if (fault.needs_permission_bits && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, which permission bits do not stop; "
                        "TemplateFileReadOnly covers the refusal root is subject to";
    if (test_support::OnWindows() &&
        (fault.posix_only || *fault.before || fault.needs_permission_bits))
        GTEST_SKIP() << "not on Windows: "
                     << (fault.posix_only ? "no devices or FIFOs in its file system"
                         : *fault.before  ? "no shell limit (ulimit) to fill the disk with"
                                          : "a read-only directory there still takes new files");
    if (fault.limits_memory && SANITIZED)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    Installation w;
    std::string why;
    ASSERT_TRUE(w.Install(&why)) << why;
    const Installation::Result good = w.Server("--seed 1");
    ASSERT_EQ(good.status, 0) << good.output;
    // The first prefab map the build log names is one the layout uses.
    const std::string log = TempDir::ReadFile(w.Templates("sample.log"));
    const std::size_t line = log.find('\n');
    ASSERT_NE(line, std::string::npos) << log;
    std::string used = log.substr(line + 1, log.find('\n', line + 1) - line - 1);
    if (!used.empty() && used.back() == '\r') used.pop_back();  // a text file on Windows
    ASSERT_FALSE(used.empty()) << log;

    fault.inject(w, used);
    const auto before = w.Snapshot();
    const Installation::Result run = w.Server("--seed 1", fault.before);
    // Make everything writable again, so that the folder can be removed.
    for (const auto& e : fs::recursive_directory_iterator(w.game.Path("quake2")))
        ::chmod(e.path().string().c_str(), e.is_directory() ? 0755 : 0644);

    EXPECT_EQ(run.status == 0, fault.run_succeeds) << run.output;
    for (const std::string& text : fault.messages(w, used))
        EXPECT_NE(run.output.find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                            << run.output;
    const auto after = w.Snapshot();
    const std::string map = "baseq2/maps/sample.map";
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        if (fault.client_fails && path == map) {
            if (it != after.end()) {
                EXPECT_TRUE(MapIsWhole(it->second)) << it->second;
            }
            continue;
        }
        if (it == after.end()) {
            ADD_FAILURE() << path << " is gone";
        } else {
            EXPECT_TRUE(it->second == bytes) << path << " changed";
        }
    }
    for (const auto& [path, bytes] : after) {
        if (before.count(path)) continue;
        if (fault.client_fails && path == map) {
            EXPECT_TRUE(MapIsWhole(bytes)) << bytes;
        } else {
            ADD_FAILURE() << "new file " << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjection, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
