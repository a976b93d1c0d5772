#pragma once
// The .mtf template file: binary, int32 little-endian.
//   0   string  magic "KORVANE TECHNOLOGY, MTF (1.0)" (count 30)
//   34  int32x3 grid size x, y, z
//   46  int32   record count n
//   50  n records of 20 bytes: module identifier, origin x, y, z, first flag
namespace mtf {
inline constexpr const char* MAGIC = "KORVANE TECHNOLOGY, MTF (1.0)";
inline constexpr int HEADER_SIZE = 50;
inline constexpr int RECORD_SIZE = 20;
// Largest grid a template file may describe: 1024 cells on an axis and
// 2097152 cells in all.
inline constexpr int MAX_AXIS = 1024;
inline constexpr long long MAX_CELLS = 1LL << 21;
}  // namespace mtf
