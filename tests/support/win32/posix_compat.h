#pragma once
// POSIX calls that the tests use and the Windows runtime lacks.
#include <cstddef>
#include <cstdio>

extern "C" {
// Replaces the trailing "XXXXXX" of pattern and creates that directory;
// pattern on success, null on failure.
char* mkdtemp(char* pattern);
// A stream that reads the size bytes at buffer (read modes only): a
// temporary file holding a copy, deleted when the stream is closed.
std::FILE* fmemopen(void* buffer, std::size_t size, const char* mode);
// Nobody is root on Windows.
inline unsigned geteuid() { return 1000; }
// Windows has no named pipes in the file system: always fails.
int mkfifo(const char* path, int mode);
}
