#pragma once
// The benchmarks of this program, and the single runs that make bench
// measures under /usr/bin/time for their peak memory.
namespace bench {

void RegisterGrowth();
void RegisterAssembly();
void RegisterLeakCheck();
void RegisterWalkCheck();

// One growth of a 128 x 128 x 2 layout; the exit status.
int PeakGrowth();
// One growth of a 128 x 128 x 2 layout, its template file and its assembly; the exit status.
int PeakAssembly();

}  // namespace bench
