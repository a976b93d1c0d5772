#pragma once
// Files a rename has just replaced, kept by a descriptor for a while. The
// system frees a replaced file when the last name and descriptor of it go,
// and on some file systems that costs more than writing the new one; a
// writer that keeps it puts that work off until it has something to wait
// for: a program it starts, while that program starts. The run's end lets
// go of whatever is left.
namespace platform::replaced_files {

// Keeps fd (a descriptor of a replaced file, closed on exec) until Release;
// closes it at once when too many are kept.
void Keep(int fd);
// Closes what is kept (this process's descriptors; the files are freed here
// unless a child's copies still hold them).
void Release();
// In a child made by fork, before anything else is done with descriptors:
// closes its copies of what was kept when it was made. Async-signal-safe.
void ReleaseCopies();

}  // namespace platform::replaced_files
