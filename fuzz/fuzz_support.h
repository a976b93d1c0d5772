#pragma once
// What every fuzz target shares: the entry point, property checks that stop
// the run on a violation, and a stream over the input bytes.
//
// A target is written once, as VELLORAN_FUZZ_TARGET(name) { ... }. In the
// libFuzzer build it is LLVMFuzzerTestOneInput; built with
// VELLORAN_FUZZ_REPLAY it is a plain function FuzzTarget_name, so the
// regression tests can feed it the kept findings and the seed corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef VELLORAN_FUZZ_REPLAY
#define VELLORAN_FUZZ_TARGET(name) \
    int FuzzTarget_##name(const std::uint8_t* data, std::size_t size)
#else
#define VELLORAN_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif

namespace fuzz {

// Reports a property that does not hold. The fuzzing build aborts, so
// libFuzzer keeps the input; the replay build records a test failure.
void CheckFailed(const char* condition, const std::string& detail, const char* file, int line);

// A read-only stream over a copy of the bytes, valid until the next call; the
// caller closes it (or hands it to a reader that does).
std::FILE* OpenBytes(const std::uint8_t* data, std::size_t size);

// A scratch file path for this process, in memory where the system has a
// memory file system. Each name gives one path.
std::string ScratchPath(const std::string& name);

// The whole content of a file; empty when it cannot be read.
std::string ReadWhole(const std::string& path);
// The same into bytes, whose room is reused; false when the file cannot be read.
bool ReadWhole(const std::string& path, std::string& bytes);

}  // namespace fuzz

// Stops the run (or fails the test) when cond is false; detail is only
// evaluated then.
#define FUZZ_CHECK(cond, detail)                                           \
    do {                                                                   \
        if (!(cond)) fuzz::CheckFailed(#cond, (detail), __FILE__, __LINE__); \
    } while (0)
