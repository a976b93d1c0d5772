// The leak check of a generated 32 x 32 x 2 map: reading and parsing the map,
// sampling its world brushes on the lattice and the flood from the void.
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "client/map_assembler.h"
#include "checks/leak_checker.h"

namespace {

void BM_LeakCheck(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    bench::UseSettings(size, scratch.Dir());
    const std::string map_path = scratch.Dir() + "sample.map";
    if (!bench::WriteLayout(1, scratch.Dir()) ||
        !MapAssembler().Assemble(scratch.Dir() + "sample.mtf", map_path)) {
        state.SkipWithError("cannot make the map");
        return;
    }
    for (auto _ : state) {
        MapGeometry map;
        LeakResult result;
        std::string why;
        if (!map.Load(map_path, &why) || !LeakChecker().Check(map, result, &why) ||
            result.leaked) {
            state.SkipWithError(("the check failed: " + why).c_str());
            return;
        }
        state.counters["entities"] = result.entities_checked;
    }
    state.counters["map_MB"] = static_cast<double>(bench::FileSize(map_path)) / 1e6;
}

}  // namespace

namespace bench {
void RegisterLeakCheck() {
    benchmark::RegisterBenchmark("leak_check/32x32x2", BM_LeakCheck, GridPos{32, 32, 2})
        ->Unit(benchmark::kMillisecond);
}
}  // namespace bench
