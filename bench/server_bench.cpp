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
        if (!generator.Start() || !generator.Grow()) {
            state.SkipWithError(generator.Error().c_str());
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
    if (!generator.Start() || !generator.GrowLayout()) {
        state.SkipWithError(generator.Error().c_str());
        return;
    }
    PreviewInfo info;
    info.seed = SEEDS[0];
    info.fill = generator.Fill();
    info.passes = generator.Passes();
    const std::string path = scratch.Dir() + "sample.svg";
    for (auto _ : state) {
        std::string why;
        if (!LayoutPreview().Write(path, generator.grower.layout, generator.foundry, info, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    using benchmark::Counter;
    state.counters["per_module"] = Counter(
        static_cast<double>(generator.ModulesPlaced()) * static_cast<double>(state.iterations()),
        Counter::kIsRate | Counter::kInvert);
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

// server_run/32x32x1 and server_run/256x256x1: the time per run; per_module
// is the figure of the goal. preview/...: the preview alone, per module, to
// hold against the growth's per_placed.
void RegisterServerRun() {
    benchmark::RegisterBenchmark("server_run/32x32x1", BM_ServerRun, GridPos{32, 32, 1})
        ->Iterations(SEED_COUNT * 100)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("server_run/256x256x1", BM_ServerRun, GridPos{256, 256, 1})
        ->Iterations(SEED_COUNT * 3)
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
    if (!generator.Start() || !generator.GrowLayout()) {
        std::fprintf(stderr, "growth failed: %s\n", generator.Error().c_str());
        return 1;
    }
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long long before = StatusKib("VmRSS");
    PreviewInfo info;
    info.seed = SEEDS[0];
    info.fill = generator.Fill();
    info.passes = generator.Passes();
    std::string why;
    if (!LayoutPreview().Write(scratch.Dir() + "sample.svg", generator.grower.layout,
                               generator.foundry, info, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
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
