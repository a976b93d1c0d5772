#pragma once
// The benchmarks of this program, and the single runs that make bench
// measures under /usr/bin/time for their peak memory.
namespace bench {

void RegisterGrowth();
void RegisterAssembly();
void RegisterLeakCheck();
void RegisterServerRun();
void RegisterWalkCheck();
void RegisterProcesses();

// One growth of a 128 x 128 x 2 layout; the exit status.
int PeakGrowth();
// One growth of a 128 x 128 x 2 layout, its template file and its assembly; the exit status.
int PeakAssembly();
// One 512 x 512 x 1 growth and its preview; prints the preview's rise of the
// resident set in KiB, the picture's size in bytes and the modules placed.
int PeakPreview();

}  // namespace bench
