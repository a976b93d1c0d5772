// Assembly of maps from layouts grown on the bundled foundry, each held
// against a plain copy of as many bytes: MapAssembler::Assemble (both passes
// and the indentation of the text) of a 32 x 32 x 2 and a 128 x 128 x 2
// layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "bench/registry.h"
#include "client/map_assembler.h"
#include "foundation/config.h"
#include "foundation/text_file.h"
#include "platform/files.h"

namespace {

constexpr std::uint32_t LAYOUT_SEED = 1;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The prefab map of every placed module, in the walk order of the assembly.
std::vector<std::string> PlacedPrefabs(const Template& layout, const Foundry& foundry,
                                       const std::string& source_directory) {
    std::vector<std::string> paths;
    const GridBounds& b = layout.bounds;
    for (std::int32_t z = b.low.z; z <= b.high.z; ++z)
        for (std::int32_t y = b.low.y; y <= b.high.y; ++y)
            for (std::int32_t x = b.low.x; x <= b.high.x; ++x) {
                const Cell& cell = layout.CellAt({x, y, z});
                if (cell.module_id == 0) continue;
                if (const PrefabModule* m = foundry.FindById(cell.module_id))
                    paths.push_back(source_directory + m->map_name);
            }
    return paths;
}

// Writes bytes to path through the writer the programs use, taking the
// sources in turn (each as often as needed, the last one perhaps cut short).
bool WriteCycled(const std::string& path, const std::vector<const std::string*>& sources,
                 long long bytes) {
    TextFile out;
    if (!out.Open(path, "wt")) return false;
    long long left = bytes;
    bool progress = true;
    while (left > 0 && progress) {
        progress = false;
        for (const std::string* s : sources) {
            if (left == 0) break;
            const auto n = static_cast<std::size_t>(std::min<long long>(left, s->size()));
            if (n == 0) continue;
            if (std::fwrite(s->data(), 1, n, out.Stream()) != n) return false;
            left -= static_cast<long long>(n);
            progress = true;
        }
    }
    return out.Close() == 0 && left == 0;
}

// The plain copy the assembly is held against: every distinct prefab map
// read once, then their bytes written placement by placement up to bytes.
bool CopyPrefabs(const std::vector<std::string>& placed, long long bytes,
                 const std::string& out_path) {
    std::map<std::string, std::string> contents;
    std::vector<const std::string*> sources;
    sources.reserve(placed.size());
    for (const std::string& path : placed) {
        auto found = contents.find(path);
        if (found == contents.end()) {
            found = contents.emplace(path, std::string()).first;
            if (!platform::ReadFile(path, found->second)) return false;
        }
        sources.push_back(&found->second);
    }
    return WriteCycled(out_path, sources, bytes);
}

// The rates of the measured operation and of its copy, in megabytes a second, and their ratio.
void Report(benchmark::State& state, long long bytes, double seconds, double copy_seconds) {
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    const double rate = total / seconds / 1e6;
    const double copy_rate = total / copy_seconds / 1e6;
    state.counters["MB_per_s"] = rate;
    state.counters["copy_MB_per_s"] = copy_rate;
    state.counters["vs_copy"] = rate / copy_rate;
    state.counters["map_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Assembly(benchmark::State& state, GridPos size) {
    bench::ScratchDir scratch;
    const Config config = bench::UseSettings(size, scratch.Dir());
    if (!bench::WriteLayout(config, LAYOUT_SEED, scratch.Dir())) {
        state.SkipWithError("cannot grow the layout");
        return;
    }
    const std::string template_path = scratch.Dir() + "sample.mtf";
    const std::string map_path = scratch.Dir() + "sample.map";
    const std::string copy_path = scratch.Dir() + "copy.map";
    std::vector<std::string> placed;
    {
        MapAssembler first(config);
        if (!first.Assemble(template_path, map_path)) {
            state.SkipWithError("the assembly failed");
            return;
        }
        placed = PlacedPrefabs(first.layout, first.foundry, config.source_directory);
    }
    const long long bytes = bench::FileSize(map_path);
    double seconds = 0, copy_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bool ok;
        {
            MapAssembler assembler(config);
            ok = assembler.Assemble(template_path, map_path);
        }
        const auto t1 = Clock::now();
        ok = CopyPrefabs(placed, bytes, copy_path) && ok;
        const auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("the assembly or its copy failed");
            return;
        }
        state.SetIterationTime(Seconds(t0, t1));
        seconds += Seconds(t0, t1);
        copy_seconds += Seconds(t1, t2);
    }
    Report(state, bytes, seconds, copy_seconds);
    if (size.x == 128 && bench::PeakKib("assembly") > 0)
        state.counters["peak_MiB"] = static_cast<double>(bench::PeakKib("assembly")) / 1024.0;
}

}  // namespace

namespace bench {

// assembly/32x32x2 and assembly/128x128x2: the time of the
// measured operation alone; the counters give its rate, that of the copy and
// their ratio.
void RegisterAssembly() {
    benchmark::RegisterBenchmark("assembly/32x32x2", BM_Assembly, GridPos{32, 32, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("assembly/128x128x2", BM_Assembly, GridPos{128, 128, 2})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

int PeakAssembly() {
    ScratchDir scratch;
    const Config config = UseSettings({128, 128, 2}, scratch.Dir());
    if (!WriteLayout(config, LAYOUT_SEED, scratch.Dir())) return 1;
    MapAssembler assembler(config);
    if (!assembler.Assemble(scratch.Dir() + "sample.mtf", scratch.Dir() + "sample.map")) {
        std::fprintf(stderr, "the assembly failed\n");
        return 1;
    }
    return 0;
}

}  // namespace bench
