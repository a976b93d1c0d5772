// Whole programs, timed as a user runs them and side by side with what they
// are measured against, in interleaved runs (one of each per iteration, so
// that both see the same load), medians reported:
//   process_server/GRID   the server's run up to the client (growth, template
//                         file, build log, preview; the client a no-op and no
//                         compile tools) beside the tiling peer on the same
//                         grid (VELLORAN_WFC_PEER, "wfc_openings N SEED"), the
//                         pieces' records of the runs before taken (the
//                         _first_run row removes them before each run); the
//                         _layout rows on a copy of the bundled foundry made
//                         for timing growth alone (LayoutOnlyFoundry), since
//                         the bundled pieces fill the compiler's limits at
//                         about 500 cells
//   process_client/GRID   the client's whole run (assembly and the gameplay
//                         stage) beside cp of the map it wrote
//   process_checks/GRID   foundry check-map and check-walk of a level's map
//                         beside the real compiler's BSP step on it
//                         (VELLORAN_Q2TOOL)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "foundation/piece_records.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The wall time of one run of a program in ms, its output discarded (no shell
// in between, so that only the program is timed); negative when it did not
// start or failed.
double TimeRun(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || waitpid(pid, &status, 0) != pid) return -1;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An install of the programs as a user has it: bin/ with server, client and
// foundry copied in (they find Velloran.INI beside themselves), the settings
// naming this foundry, templates and maps in folders of their own.
class Install {
public:
    Install(const std::string& foundry_dir, bool real_client, const std::string& more_settings = {}) {
        bin_ = scratch_.Dir() + "bin/";
        fs::create_directories(bin_);
        fs::create_directories(scratch_.Dir() + "templates");
        fs::create_directories(scratch_.Dir() + "maps");
        for (const char* program : {VELLORAN_SERVER, VELLORAN_CLIENT, VELLORAN_FOUNDRY})
            fs::copy_file(program, bin_ + fs::path(program).filename().string());
        std::ofstream ini(bin_ + "Velloran.INI");
        ini << "[globals]\n"
            << "template_directory=" << scratch_.Dir() << "templates/\n"
            << "source_directory=" << foundry_dir << "\n"
            << "target_directory=" << scratch_.Dir() << "maps/\n"
            << "game_type=2\n"
            << "client_path=" << (real_client ? "client" : "/bin/true") << "\n"
            << "quake_ii_qbsp=\nquake_ii_vis=\nquake_ii_light=\n"
            << "[template_settings]\nx=4\ny=4\nz=2\npercent_to_fill=0.60\n"
            << more_settings;
    }
    const std::string& Bin() const { return bin_; }
    std::string Maps() const { return scratch_.Dir() + "maps/"; }
    std::string Templates() const { return scratch_.Dir() + "templates/"; }
    std::vector<std::string> Server(const GridPos& g, std::uint32_t seed) const {
        return {bin_ + "server", "--size", std::to_string(g.x), std::to_string(g.y),
                std::to_string(g.z), "--seed", std::to_string(seed), "--no-leak-check",
                "--no-walk-check"};
    }

private:
    bench::ScratchDir scratch_;
    std::string bin_;
};

// A copy of the bundled foundry for timing growth alone: its cells are 16
// units, so that 256 cells stay inside the game's world, and its prefab maps
// hold a bare world, so that the server's estimate of the level's limits (the
// brushes, light data and patches of real pieces) lets any grid grow. The
// layout, template file and preview are those of the bundled pieces.
std::string LayoutOnlyFoundry(const bench::ScratchDir& scratch) {
    const std::string dir = scratch.Dir() + "S2_layout/";
    fs::copy(bench::FoundryDir(), dir, fs::copy_options::recursive);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".map")
            std::ofstream(entry.path()) << "{\n\"classname\" \"worldspawn\"\n}\n";
    std::ifstream in(dir + "summary.INI");
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("quantum_unit_", 0) == 0) line = line.substr(0, line.find('=') + 1) + "16";
        text << line << "\n";
    }
    in.close();
    std::ofstream(dir + "summary.INI") << text.str();
    return dir;
}

void BM_ProcessServer(benchmark::State& state, GridPos grid, bool layout_only, bool cold = false) {
    bench::ScratchDir scratch;
    const std::string foundry = layout_only ? LayoutOnlyFoundry(scratch) : bench::FoundryDir();
    // The layout-only pieces have no entities; a deathmatch item a module of
    // so many modules would pass the compiler's entity limit: single play.
    const Install install(foundry, false, layout_only ? "[gameplay]\nmode=single\n" : "");
    const std::string peer = Env("VELLORAN_WFC_PEER");
    std::vector<double> ours, theirs;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        // A first run: nothing kept of the pieces by an earlier one.
        if (cold) fs::remove(install.Templates() + PieceRecords::FILE_NAME);
        const double ms = TimeRun(install.Server(grid, seed));
        if (ms < 0) {
            state.SkipWithError("the server run failed");
            return;
        }
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (!peer.empty()) {
            const double peer_ms = TimeRun({peer, std::to_string(grid.x), std::to_string(seed)});
            if (peer_ms >= 0) theirs.push_back(peer_ms);
        }
        seed = seed % 4 + 1;
    }
    state.counters["median_ms"] = Median(ours);
    if (!theirs.empty()) {
        state.counters["peer_ms"] = Median(theirs);
        state.counters["vs_peer"] = Median(ours) / Median(theirs);
    } else {
        state.SetLabel("no peer row: set VELLORAN_WFC_PEER (shared/ext/build-wfc-peer.sh)");
    }
}

void BM_ProcessClient(benchmark::State& state, GridPos grid) {
    const Install install(bench::FoundryDir(), true);
    // The largest level the world holds is past the compiler's light limit,
    // which the server refuses: the layout is grown here, as the server would.
    const Config config = bench::UseSettings(grid, install.Templates());
    if (!bench::WriteLayout(config, 1, install.Templates(), true)) {
        state.SkipWithError("cannot grow the layout");
        return;
    }
    const std::string map = install.Maps() + "sample.map";
    const std::string copy = install.Maps() + "copy.map";
    const std::string client = install.Bin() + "client";
    std::vector<double> ours, cp;
    for (auto _ : state) {
        const double ms = TimeRun({client});
        const double cp_ms = TimeRun({"cp", map, copy});
        if (ms < 0 || cp_ms < 0) {
            state.SkipWithError("the client run failed");
            return;
        }
        ours.push_back(ms);
        cp.push_back(cp_ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = Median(ours);
    state.counters["cp_ms"] = Median(cp);
    state.counters["map_MB"] = static_cast<double>(bench::FileSize(map)) / 1e6;
    // The client's throughput as a share of cp's: the goal is half or more.
    state.counters["vs_cp"] = Median(cp) / Median(ours);
}

void BM_ProcessChecks(benchmark::State& state, GridPos grid) {
    const std::string compiler = Env("VELLORAN_Q2TOOL");
    if (compiler.empty()) {
        state.SkipWithError("no compiler: set VELLORAN_Q2TOOL");
        return;
    }
    const Install install(bench::FoundryDir(), true);
    if (TimeRun(install.Server(grid, 1)) < 0) {
        state.SkipWithError("the server run failed");
        return;
    }
    const std::string map = install.Maps() + "sample.map";
    const std::string foundry = install.Bin() + "foundry";
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const double leak = TimeRun({foundry, "check-map", map});
        const double walk = TimeRun({foundry, "check-walk", map});
        const double bsp = TimeRun({compiler, "-bsp", map});
        if (leak < 0 || walk < 0 || bsp < 0) {
            state.SkipWithError("a check or the compiler failed");
            return;
        }
        ours.push_back(leak + walk);
        theirs.push_back(bsp);
        state.SetIterationTime((leak + walk) / 1000);
    }
    state.counters["median_ms"] = Median(ours);
    state.counters["compiler_ms"] = Median(theirs);
    // The goal: a quarter of the compiler's BSP step or less.
    state.counters["vs_compiler"] = Median(ours) / Median(theirs);
}

}  // namespace

namespace bench {
void RegisterProcesses() {
    const struct {
        const char* name;
        GridPos grid;
        bool layout_only;
        int runs;
    } servers[] = {{"3x3x1", {3, 3, 1}, false, 40},
                   {"16x16x1", {16, 16, 1}, false, 30},
                   {"32x32x1_layout", {32, 32, 1}, true, 30},
                   {"256x256x1_layout", {256, 256, 1}, true, 10}};
    for (const auto& s : servers)
        benchmark::RegisterBenchmark((std::string("process_server/") + s.name).c_str(),
                                     BM_ProcessServer, s.grid, s.layout_only, false)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(s.runs);
    benchmark::RegisterBenchmark("process_server/3x3x1_first_run", BM_ProcessServer, GridPos{3, 3, 1}, false, true)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(40);
    benchmark::RegisterBenchmark("process_client/32x32x2", BM_ProcessClient, GridPos{32, 32, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(15);
    benchmark::RegisterBenchmark("process_checks/16x16x2", BM_ProcessChecks, GridPos{16, 16, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
}
}  // namespace bench
