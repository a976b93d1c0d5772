// The leak check against the real compiler's BSP step on the same maps: the
// map of a bundled 16 x 16 x 2 level, and a large hand-made map of 20 x 20
// rooms joined by doorways (with and without one half-unit brush in it).
// Ours is timed in this process (reading the map and its check); the
// compiler (VELLORAN_Q2TOOL, "q2tool -bsp") as a child process. The peak
// memory of each comes from one run under /usr/bin/time -v: ours as
// "foundry check-map", the compiler as itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "checks/leak_checker.h"
#include "client/map_assembler.h"
#include "foundation/work_pool.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

std::string N(double v) { return MapGeometry::FormatNumber(v); }
std::string P(const Vec3& p) { return "( " + N(p.x) + " " + N(p.y) + " " + N(p.z) + " ) "; }
const std::string WALL = "e1u1/wall1_1 0 0 0 1 1\n";

std::string Box(Vec3 l, Vec3 h) {
    return "{\n" + P(l) + P({l.x, l.y + 1, l.z}) + P({l.x, l.y, l.z + 1}) + WALL + P(l) +
           P({l.x, l.y, l.z + 1}) + P({l.x + 1, l.y, l.z}) + WALL + P(l) + P({l.x + 1, l.y, l.z}) +
           P({l.x, l.y + 1, l.z}) + WALL + P(h) + P({h.x, h.y + 1, h.z}) + P({h.x + 1, h.y, h.z}) +
           WALL + P(h) + P({h.x + 1, h.y, h.z}) + P({h.x, h.y, h.z + 1}) + WALL + P(h) +
           P({h.x, h.y, h.z + 1}) + P({h.x, h.y + 1, h.z}) + WALL + "}\n";
}

// A convex brush of the planes n . x <= d.
std::string Brush(const std::vector<std::pair<Vec3, double>>& planes) {
    std::string text = "{\n";
    for (const auto& [n, d] : planes) {
        const Vec3 p0 = n * (d / n.Dot(n));
        Vec3 a = std::fabs(n.z) < 0.9 ? n.Cross({0, 0, 1}) : n.Cross({1, 0, 0});
        a = a * (64 / std::sqrt(a.Dot(a)));
        text += P(p0) + P(p0 + n.Cross(a)) + P(p0 + a) + WALL;
    }
    return text + "}\n";
}

// A wall slab between a and b (across `axis`, 0 for x, 1 for y) from l to h,
// with a doorway 64 wide and 112 high in its middle when door is set.
void Wall(std::string& out, Vec3 l, Vec3 h, int axis, bool door) {
    if (!door) {
        out += Box(l, h);
        return;
    }
    // The wall runs along the other axis.
    const double a0 = axis == 0 ? l.y : l.x, a1 = axis == 0 ? h.y : h.x;
    const double m = (a0 + a1) / 2, d0 = m - 32, d1 = m + 32, top = l.z + 112;
    auto part = [&](double from, double to, double z0, double z1) {
        out +=
            axis == 0 ? Box({l.x, from, z0}, {h.x, to, z1}) : Box({from, l.y, z0}, {to, h.y, z1});
    };
    part(a0, d0, l.z, h.z);
    part(d1, a1, l.z, h.z);
    part(d0, d1, top, h.z);
}

// Rooms of 384 x 384 x 256 in a grid, each with its own six walls (the
// neighbours' walls meet back to back), doorways to every neighbour, a pillar
// and a slanted ramp; a light in every room. With thin, one brush of the map
// is a plate half a unit thick.
std::string HandMadeMap(int rooms, bool thin) {
    std::string world = "{\n\"classname\" \"worldspawn\"\n", others;
    const double size = 384, t = 16, base = -rooms * size / 2;
    for (int j = 0; j < rooms; ++j) {
        for (int i = 0; i < rooms; ++i) {
            const Vec3 l{base + i * size, base + j * size, 0};
            const Vec3 h{l.x + size, l.y + size, 256};
            world += Box(l, {h.x, h.y, l.z + t});
            world += Box({l.x, l.y, h.z - t}, h);
            Wall(world, {l.x, l.y + t, l.z + t}, {l.x + t, h.y - t, h.z - t}, 0, i > 0);
            Wall(world, {h.x - t, l.y + t, l.z + t}, {h.x, h.y - t, h.z - t}, 0, i + 1 < rooms);
            Wall(world, {l.x, l.y, l.z + t}, {h.x, l.y + t, h.z - t}, 1, j > 0);
            Wall(world, {l.x, h.y - t, l.z + t}, {h.x, h.y, h.z - t}, 1, j + 1 < rooms);
            world += Box({l.x + 96, l.y + 96, l.z + t}, {l.x + 128, l.y + 128, h.z - t});
            // A ramp rising along +x in the far corner.
            world += Brush({{{0, 0, -1}, -(l.z + t)},
                            {{-1, 0, 0}, -(h.x - 160)},
                            {{1, 0, 0}, h.x - t},
                            {{0, -1, 0}, -(h.y - 112)},
                            {{0, 1, 0}, h.y - t},
                            {{-0.5, 0, 1}, (l.z + t) - 0.5 * (h.x - 160)}});
            if (thin && i == rooms / 2 && j == rooms / 2)
                world += Box({l.x + 200, l.y + 40, l.z + t}, {l.x + 200.5, l.y + 80, l.z + 80});
            others += "{\n\"classname\" \"light\"\n\"origin\" \"" + N(l.x + 192) + " " +
                      N(l.y + 192) + " 128\"\n}\n";
        }
    }
    others += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"" + N(base + 192) + " " +
              N(base + 240) + " 64\"\n}\n";
    return world + "}\n" + others;
}

enum class Kind { Bundled, HandMade, HandMadeThin };

// A scratch directory that lives as long as the process.
const bench::ScratchDir& Scratch() {
    static bench::ScratchDir scratch;
    return scratch;
}

// The map of a kind, written once into the scratch directory.
const std::string& MapOf(Kind kind) {
    const bench::ScratchDir* scratch = &Scratch();
    static std::string paths[3];
    std::string& path = paths[static_cast<int>(kind)];
    if (!path.empty()) return path;
    if (kind == Kind::Bundled) {
        const std::string dir = scratch->Dir() + "bundled/";
        platform::CreateDirectory(dir);
        const Config config = bench::UseSettings({16, 16, 2}, dir);
        if (bench::WriteLayout(config, 1, dir) &&
            MapAssembler(config).Assemble(dir + "sample.mtf", dir + "sample.map"))
            path = dir + "sample.map";
    } else {
        const std::string file =
            scratch->Dir() + (kind == Kind::HandMade ? "rooms.map" : "rooms_thin.map");
        if (platform::WriteFileAtomically(file, HandMadeMap(20, kind == Kind::HandMadeThin)))
            path = file;
    }
    return path;
}

// The peak resident memory in MiB and the wall time in ms of one run of a
// command line under /usr/bin/time -v, its output discarded; false when it
// could not be measured.
bool MeasureRun(const std::string& command, double& peak_mib, double& ms) {
    const std::string report = Scratch().Dir() + "time.txt";
    const auto start = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess(
        "sh -c \"exec /usr/bin/time -v -o '" + report + "' " + command + " >/dev/null 2>&1\"", "");
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(report);
    std::string line;
    const std::string key = "Maximum resident set size (kbytes):";
    while (std::getline(in, line)) {
        const std::size_t at = line.find(key);
        if (at != std::string::npos) {
            peak_mib = std::atof(line.c_str() + at + key.size()) / 1024;
            return r.started;
        }
    }
    return false;
}

std::string Compiler() {
    const char* path = std::getenv("VELLORAN_Q2TOOL");
    return path ? path : "";
}

// threads: as many as foundry check-map and the server use, or 1.
void BM_LeakCheck(benchmark::State& state, Kind kind, unsigned threads) {
    const std::string& map_path = MapOf(kind);
    if (map_path.empty()) {
        state.SkipWithError("cannot make the map");
        return;
    }
    LeakResult result;
    for (auto _ : state) {
        MapGeometry map;
        Status checked = map.Load(map_path);
        LeakChecker checker;
        checker.threads = threads;
        if (checked) checked = checker.Check(map, result);
        if (!checked || result.leaked) {
            state.SkipWithError(("the check failed: " + checked.Text()).c_str());
            return;
        }
    }
    state.counters["brushes"] = static_cast<double>(result.brushes);
    state.counters["leaves"] = static_cast<double>(result.leaves);
    state.counters["portals"] = static_cast<double>(result.portals);
    double peak = 0, ms = 0;
    if (MeasureRun("'" + std::string(VELLORAN_FOUNDRY) + "' check-map '" + map_path + "'", peak,
                   ms)) {
        state.counters["peak_MiB"] = peak;
        state.counters["process_ms"] = ms;
    }
}

void BM_CompilerBsp(benchmark::State& state, Kind kind) {
    const std::string& map_path = MapOf(kind);
    const std::string compiler = Compiler();
    if (compiler.empty()) {
        state.SkipWithError("no compiler: set VELLORAN_Q2TOOL");
        return;
    }
    if (map_path.empty()) {
        state.SkipWithError("cannot make the map");
        return;
    }
    double peak = 0, ms = 0;
    for (auto _ : state) {
        if (!MeasureRun("'" + compiler + "' -bsp '" + map_path + "'", peak, ms)) {
            state.SkipWithError("the compiler did not run");
            return;
        }
    }
    state.counters["peak_MiB"] = peak;
}

}  // namespace

namespace bench {
void RegisterLeakCheck() {
    const std::pair<const char*, Kind> maps[] = {{"bundled_16x16x2", Kind::Bundled},
                                                 {"rooms_20x20", Kind::HandMade},
                                                 {"rooms_20x20_thin", Kind::HandMadeThin}};
    for (const auto& [name, kind] : maps) {
        benchmark::RegisterBenchmark((std::string("leak_check/") + name).c_str(), BM_LeakCheck,
                                     kind, 1u)
            ->Unit(benchmark::kMillisecond);
        if (kind == Kind::Bundled)
            benchmark::RegisterBenchmark((std::string("leak_check/") + name + "_threads").c_str(),
                                         BM_LeakCheck, kind, WorkPool::MachineThreads())
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("compiler_bsp/") + name).c_str(), BM_CompilerBsp,
                                     kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
}
}  // namespace bench
