// The walk check of a generated 16 x 16 x 2 map as the server runs it before
// the compile tools: reading and parsing the map, growing its blocking
// brushes by the player's box, probing every placed cell and walking from
// the player start (leak_check/bundled_16x16x2 checks the same map); on one
// thread, and (_threads) on as many as the programs use.
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "client/map_assembler.h"
#include "foundation/config.h"
#include "foundation/work_pool.h"
#include "growth/template_file.h"

namespace {

// Makes the map of a 16 x 16 x 2 growth in scratch; false when that failed.
bool MakeLevel(const bench::ScratchDir& scratch, GridPos size, Template& layout, Config& config,
               Foundry& foundry) {
    config = bench::UseSettings(size, scratch.Dir());
    foundry = bench::LoadFoundry(config);
    return bench::WriteLayout(config, 1, scratch.Dir()) &&
           MapAssembler(config).Assemble(scratch.Dir() + "sample.mtf", scratch.Dir() + "sample.map") &&
           TemplateFile().Read(scratch.Dir() + "sample.mtf", layout, foundry);
}

// threads: 1 as the gameplay stage walks a piece, MachineThreads as
// foundry check-walk and the server walk a level.
void BM_WalkCheck(benchmark::State& state, GridPos size, unsigned threads) {
    bench::ScratchDir scratch;
    Template layout;
    Config config;
    Foundry foundry;
    if (!MakeLevel(scratch, size, layout, config, foundry)) {
        state.SkipWithError("cannot make the map");
        return;
    }
    const std::string map_path = scratch.Dir() + "sample.map";
    const FoundrySummary& q = config.summary;
    for (auto _ : state) {
        MapGeometry map;
        if (const Status loaded = map.Load(map_path); !loaded) {
            state.SkipWithError(loaded.Text().c_str());
            return;
        }
        WalkLayout placed;
        placed.Collect(layout, foundry,
                       {q.quantum_unit_x, q.quantum_unit_y, q.quantum_unit_z});
        WalkChecker walk;
        walk.SetThreads(threads);
        WalkResult result;
        Status s = walk.Build(map);
        if (s) s = walk.CheckLevel(map, placed.Probes(walk), result);
        if (!s) {
            state.SkipWithError(s.Text().c_str());
            return;
        }
        placed.Tally(walk);
        state.counters["places"] = static_cast<double>(result.places);
        state.counters["reached_share"] = result.Share();
        state.counters["modules"] = static_cast<double>(placed.modules.size());
        state.counters["modules_unreached"] = static_cast<double>(placed.UnreachedModules());
        state.counters["known_places"] = static_cast<double>(walk.PlaceCount());
    }
}

}  // namespace

namespace bench {
void RegisterWalkCheck() {
    benchmark::RegisterBenchmark("walk_check/16x16x2", BM_WalkCheck, GridPos{16, 16, 2}, 1u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("walk_check/16x16x2_threads", BM_WalkCheck, GridPos{16, 16, 2},
                                 WorkPool::MachineThreads())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
}  // namespace bench
