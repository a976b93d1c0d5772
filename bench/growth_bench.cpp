// Growth of layouts on the bundled foundry at a fill target of 0.6: one
// iteration is LayoutGenerator::Start (the foundry read from its
// descriptors, the start module placed) and the growth to a closed layout,
// without the template file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "foundation/config.h"
#include "server/level_builder.h"

namespace {

// Iteration i grows with seed SEEDS[i % SEED_COUNT]; every iteration count
// is a multiple of SEED_COUNT, so each seed counts alike.
constexpr std::uint32_t SEEDS[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int SEED_COUNT = sizeof SEEDS / sizeof SEEDS[0];

void BM_Growth(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    const Config config = bench::UseSettings(size, scratch.Dir());
    std::int64_t runs = 0, placements = 0, modules = 0, passes = 0;
    for (auto _ : state) {
        LevelBuilder generator(config);
        generator.SetSeed(SEEDS[runs % SEED_COUNT]);
        Status grown = generator.Start();
        if (grown) grown = generator.GrowLayout();
        if (!grown) {
            state.SkipWithError(grown.Text().c_str());
            return;
        }
        placements += generator.TotalPlacements();
        modules += generator.ModulesPlaced();
        passes += generator.Passes();
        ++runs;
    }
    using benchmark::Counter;
    // Modules of the finished layout; placements count those of discarded passes too.
    state.counters["modules"] = Counter(static_cast<double>(modules), Counter::kAvgIterations);
    state.counters["passes"] = Counter(static_cast<double>(passes), Counter::kAvgIterations);
    state.counters["per_placed"] =
        Counter(static_cast<double>(placements), Counter::kIsRate | Counter::kInvert);
    if (size.x == 128 && bench::PeakKib("growth") > 0)
        state.counters["peak_MiB"] = static_cast<double>(bench::PeakKib("growth")) / 1024.0;
}

}  // namespace

namespace bench {

// growth/8x8x2, growth/32x32x2 and growth/128x128x2, the time per run in
// milliseconds; the counters give the time per placed module and the passes.
void RegisterGrowth() {
    const struct {
        const char* name;
        int x, y;
        int rounds;  // iterations per seed
    } SIZES[] = {{"growth/8x8x2", 8, 8, 250},
                 {"growth/32x32x2", 32, 32, 25},
                 {"growth/128x128x2", 128, 128, 2}};
    for (const auto& s : SIZES)
        benchmark::RegisterBenchmark(s.name, BM_Growth, GridPos{s.x, s.y, 2})
            ->Iterations(SEED_COUNT * s.rounds)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

int PeakGrowth() {
    ScratchDir scratch;
    const Config config = UseSettings({128, 128, 2}, scratch.Dir());
    LevelBuilder generator(config);
    generator.SetSeed(SEEDS[0]);
    Status grown = generator.Start();
    if (grown) grown = generator.GrowLayout();
    if (!grown) {
        std::fprintf(stderr, "growth failed: %s\n", grown.Text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace bench
