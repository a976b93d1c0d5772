// The whole server run without the build: LayoutGenerator::Start (the foundry
// read from its descriptors), the growth, and the template file with its
// build log and preview picture, as `server` does before it runs the client.
// The preview is also timed alone, and its own peak memory measured on a
// 512 x 512 x 1 layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "server/level_builder.h"
#include "server/layout_preview.h"
#include "server/level_estimate.h"

namespace {

constexpr std::uint32_t SEEDS[] = {1, 2, 3, 4};
constexpr int SEED_COUNT = sizeof SEEDS / sizeof SEEDS[0];

void BM_ServerRun(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    const Config config = bench::UseSettings(size, scratch.Dir());
    std::int64_t runs = 0, modules = 0, placements = 0;
    for (auto _ : state) {
        LevelBuilder generator(config);
        generator.SetSeed(SEEDS[runs % SEED_COUNT]);
        Status grown = generator.Start();
        if (grown) grown = generator.Grow();
        if (!grown) {
            state.SkipWithError(grown.Text().c_str());
            return;
        }
        modules += generator.ModulesPlaced();
        placements += generator.TotalPlacements();
        ++runs;
    }
    using benchmark::Counter;
    state.counters["modules"] = Counter(static_cast<double>(modules), Counter::kAvgIterations);
    // The goal's figure: the time of a run per module of its finished layout.
    state.counters["per_module"] =
        Counter(static_cast<double>(modules), Counter::kIsRate | Counter::kInvert);
    state.counters["per_placed"] =
        Counter(static_cast<double>(placements), Counter::kIsRate | Counter::kInvert);
    state.counters["svg_MB"] =
        static_cast<double>(bench::FileSize(scratch.Dir() + "sample.svg")) / 1e6;
}

// The preview alone, written again and again for one grown layout.
void BM_Preview(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    const Config config = bench::UseSettings(size, scratch.Dir());
    LevelBuilder generator(config);
    generator.SetSeed(SEEDS[0]);
    Status grown = generator.Start();
    if (grown) grown = generator.GrowLayout();
    if (!grown) {
        state.SkipWithError(grown.Text().c_str());
        return;
    }
    PreviewInfo info;
    info.seed = SEEDS[0];
    info.fill = generator.Fill();
    info.passes = generator.Passes();
    const std::string path = scratch.Dir() + "sample.svg";
    for (auto _ : state) {
        if (const Status written = LayoutPreview().Write(path, generator.grower.layout, generator.foundry, info);
            !written) {
            state.SkipWithError(written.Text().c_str());
            return;
        }
    }
    using benchmark::Counter;
    state.counters["per_module"] = Counter(
        static_cast<double>(generator.ModulesPlaced()) * static_cast<double>(state.iterations()),
        Counter::kIsRate | Counter::kInvert);
}

// The preview's exit alone (LevelBuilder::ExitCell: the gameplay stage
// stopped at the exit) for one grown layout, the pieces' maps read already,
// as the server's estimate leaves them.
void BM_PreviewExit(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    const Config config = bench::UseSettings(size, scratch.Dir());
    LevelBuilder generator(config);
    generator.SetSeed(SEEDS[0]);
    Status grown = generator.Start();
    if (grown) grown = generator.GrowLayout();
    if (!grown || !generator.ExitCell()) {
        state.SkipWithError(grown ? "no exit" : grown.Text().c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(generator.ExitCell());
    state.counters["modules"] = static_cast<double>(generator.ModulesPlaced());
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long long StatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

}  // namespace

namespace bench {

// A prefab of side x side x 2 rooms of six box brushes each, every room 64
// units a side with walls 8 thick: as many faces touching as a real piece.
std::string RoomsPrefab(int side) {
    std::string map = "{\n\"classname\" \"worldspawn\"\n";
    char line[512];
    const auto box = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
        std::snprintf(line, sizeof line,
                      "{\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n"
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n"
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n",
                      x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1, x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0,
                      x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0);
        map += line;
        std::snprintf(line, sizeof line,
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n"
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n"
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) a 0 0 0 1 1\n}\n",
                      x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1, x1, y1, z1, x1 + 1, y1, z1, x1, y1, z1 + 1,
                      x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1);
        map += line;
    };
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int x0 = x * 64, y0 = y * 64, z0 = z * 64;
                box(x0, y0, z0, x0 + 64, y0 + 64, z0 + 8);
                box(x0, y0, z0 + 56, x0 + 64, y0 + 64, z0 + 64);
                box(x0, y0, z0 + 8, x0 + 8, y0 + 64, z0 + 56);
                box(x0 + 56, y0, z0 + 8, x0 + 64, y0 + 64, z0 + 56);
                box(x0 + 8, y0, z0 + 8, x0 + 56, y0 + 8, z0 + 56);
                box(x0 + 8, y0 + 56, z0 + 8, x0 + 56, y0 + 64, z0 + 56);
            }
    return map + "}\n";
}

// level_estimate/measure/N: the server's figures of one prefab of N brushes
// (its light data, patches and live entities); the work must grow with the
// brushes, not with their square (a 48 MB prefab once took over 600 s).
void BM_MeasurePrefab(benchmark::State& state) {
    ScratchDir scratch;
    const int side = static_cast<int>(state.range(0));
    const std::string path = scratch.Dir() + "big.map";
    std::ofstream(path) << RoomsPrefab(side);
    LevelEstimate::Piece piece;
    for (auto _ : state) {
        if (const Status measured = LevelEstimate::Measure(path, piece); !measured)
            state.SkipWithError(measured.Text().c_str());
        benchmark::DoNotOptimize(piece.light_bytes);
    }
    state.counters["brushes"] = static_cast<double>(piece.brushes);
    // Seconds per brush: flat from small prefabs to large ones.
    state.counters["per_brush"] = benchmark::Counter(
        static_cast<double>(piece.brushes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// server_run/32x32x1 and server_run/256x256x1: the time per run; per_module
// is the figure of the goal. preview/...: the preview alone, per module, to
// hold against the growth's per_placed. preview_exit/...: the preview's
// exit mark alone.
void RegisterServerRun() {
    benchmark::RegisterBenchmark("server_run/32x32x1", BM_ServerRun, GridPos{32, 32, 1})
        ->Iterations(SEED_COUNT * 100)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("server_run/256x256x1", BM_ServerRun, GridPos{256, 256, 1})
        ->Iterations(SEED_COUNT * 3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("level_estimate/measure", BM_MeasurePrefab)
        ->Arg(16)
        ->Arg(64)
        ->Arg(128)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const auto& [name, side] : {std::pair{"preview_exit/8x8x2", 8}, std::pair{"preview_exit/32x32x2", 32}})
        benchmark::RegisterBenchmark(name, BM_PreviewExit, GridPos{side, side, 2})
            ->Iterations(100)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const auto& [name, side] : {std::pair{"preview/32x32x1", 32}, std::pair{"preview/256x256x1", 256}})
        benchmark::RegisterBenchmark(name, BM_Preview, GridPos{side, side, 1})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

// Grows a 512 x 512 x 1 layout, then writes its preview alone and prints how
// far the resident set rose above where it stood before the preview, in KiB.
// The peak is reset (Linux's clear_refs) before the preview; where that is not
// possible the figure is the rise of the whole process's peak, an upper bound.
int PeakPreview() {
    ScratchDir scratch;
    const Config config = UseSettings({512, 512, 1}, scratch.Dir());
    LevelBuilder generator(config);
    generator.SetSeed(SEEDS[0]);
    Status grown = generator.Start();
    if (grown) grown = generator.GrowLayout();
    if (!grown) {
        std::fprintf(stderr, "growth failed: %s\n", grown.Text().c_str());
        return 1;
    }
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long long before = StatusKib("VmRSS");
    PreviewInfo info;
    info.seed = SEEDS[0];
    info.fill = generator.Fill();
    info.passes = generator.Passes();
    if (const Status written =
            LayoutPreview().Write(scratch.Dir() + "sample.svg", generator.grower.layout, generator.foundry, info);
        !written) {
        std::fprintf(stderr, "%s\n", written.Text().c_str());
        return 1;
    }
    const long long peak = StatusKib("VmHWM");
    if (before < 0 || peak < 0) {
        std::fprintf(stderr, "cannot read /proc/self/status\n");
        return 1;
    }
    std::printf("%lld %lld %d\n", peak - before, FileSize(scratch.Dir() + "sample.svg"),
                generator.ModulesPlaced());
    return 0;
}

}  // namespace bench
