// The benchmark program. With --peak growth or --peak assembly it makes one
// run of that work and ends, for a measurement of its peak memory from
// outside. Otherwise it runs the benchmarks with Google Benchmark's own
// options; --peak_growth_kib=N and --peak_assembly_kib=N hand in the
// measured peaks, which then show beside the 128 x 128 x 2 runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "bench/registry.h"

namespace {

int Run(std::vector<std::string> args) {
    bench::Quiet();
    if (args.size() == 3 && args[1] == "--peak") {
        if (args[2] == "growth") return bench::PeakGrowth();
        if (args[2] == "assembly") return bench::PeakAssembly();
        if (args[2] == "preview") return bench::PeakPreview();
        std::fprintf(stderr, "--peak takes growth, assembly or preview, not \"%s\"\n", args[2].c_str());
        return 2;
    }
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        bool taken = false;
        for (const char* kind : {"growth", "assembly"}) {
            const std::string flag = std::string("--peak_") + kind + "_kib=";
            if (a.compare(0, flag.size(), flag) != 0) continue;
            bench::SetPeakKib(kind, std::atoll(a.c_str() + flag.size()));
            taken = true;
        }
        if (!taken) rest.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : rest) argv.push_back(a.data());
    int argc = static_cast<int>(argv.size());
    benchmark::Initialize(&argc, argv.data());
    if (benchmark::ReportUnrecognizedArguments(argc, argv.data())) return 2;
    bench::RegisterGrowth();
    bench::RegisterAssembly();
    bench::RegisterLeakCheck();
    bench::RegisterServerRun();
    bench::RegisterWalkCheck();
    bench::RegisterProcesses();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
