// Every fuzz target run as a test over its seed corpus and over every input
// a fuzzing run kept as a finding, so a fault found once stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/temp_dir.h"

// Feeds stored files, byte for byte, to the fuzz entry points declared here, with no fuzzing
// engine involved. Each test hands Replay a folder name and an entry point; Replay gathers the
// paths through Inputs and makes one call per file. CheckFailed turns a violated property into a
// test failure.
int FuzzTarget_descriptor(const std::uint8_t* data, std::size_t size);
int FuzzTarget_template_file(const std::uint8_t* data, std::size_t size);
int FuzzTarget_profile(const std::uint8_t* data, std::size_t size);
int FuzzTarget_prefab_map(const std::uint8_t* data, std::size_t size);
int FuzzTarget_map_indenter(const std::uint8_t* data, std::size_t size);
int FuzzTarget_map_geometry(const std::uint8_t* data, std::size_t size);
int FuzzTarget_module_text(const std::uint8_t* data, std::size_t size);

namespace fuzz {
// ADD_FAILURE_AT is non-fatal: control returns to the caller, so one input can report several
// violations and later files still run.
void CheckFailed(const char* condition, const std::string& detail, const char* file, int line) {
    ADD_FAILURE_AT(file, line) << "property violated: " << condition << "\n" << detail;
}
}  // namespace fuzz

namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

// The files of fuzz/<kind>/<target>/, sorted; none when the folder is absent.
std::vector<std::string> Inputs(const std::string& kind, const std::string& target) {
    std::vector<std::string> files;
    const std::filesystem::path dir =
        std::filesystem::path(VELLORAN_SOURCE_DIR) / "fuzz" / kind / target;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the replay order the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

void Replay(const std::string& target, Target run) {
    const std::vector<std::string> seeds = Inputs("corpus", target);
    // Missing seeds fail the test but don't stop it, so findings are still replayed; a missing
    // findings folder is accepted.
    EXPECT_FALSE(seeds.empty()) << "no seed corpus in fuzz/corpus/" << target;
    std::vector<std::string> all = seeds;
    for (const std::string& f : Inputs("findings", target)) all.push_back(f);
    for (const std::string& path : all) {
        SCOPED_TRACE(path);
        const std::string bytes = TempDir::ReadFile(path);
        // The pointer is valid only during this call, as bytes dies with the iteration.
        run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

// The string must match the folder name: "descriptor" reads fuzz/corpus/descriptor, then
// fuzz/findings/descriptor.
TEST(FuzzReplay, Descriptor) { Replay("descriptor", FuzzTarget_descriptor); }
TEST(FuzzReplay, TemplateFile) { Replay("template_file", FuzzTarget_template_file); }
TEST(FuzzReplay, Profile) { Replay("profile", FuzzTarget_profile); }
TEST(FuzzReplay, PrefabMap) { Replay("prefab_map", FuzzTarget_prefab_map); }
TEST(FuzzReplay, MapIndenter) { Replay("map_indenter", FuzzTarget_map_indenter); }
TEST(FuzzReplay, MapGeometry) { Replay("map_geometry", FuzzTarget_map_geometry); }
TEST(FuzzReplay, ModuleText) { Replay("module_text", FuzzTarget_module_text); }

}  // namespace
