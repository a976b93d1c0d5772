#pragma once
// The .mmd prefab descriptor: binary, int32 little-endian, strings counted.
//   0   string  magic "KORVANE TECHNOLOGY     .MMD (1.0)" (count 34)
//   38  int32   module identifier
//   42  string  map file name
//   +0  int32x3 extent in cells
//   +12 int32   cell count c
//   +16 c cell records of 22 bytes: uint16 openings word, int32x3 offset,
//       int32 module_id, int32 filled
//
// A module that declares turns or mirrors has one block more after the last
// cell, which readers of the plain format never read (a module that declares
// none has no block, so its file is the plain format byte for byte):
//   +0  string  "VELLORAN ORIENTATIONS (1.0)"
//   +n  int32   turns: 1, 2 or 4
//   +4  int32   mirror bits: 1 across x, 2 across y
namespace mmd {
inline constexpr const char* MAGIC = "KORVANE TECHNOLOGY     .MMD (1.0)";
inline constexpr int CELL_RECORD_SIZE = 22;
inline constexpr int MAGIC_RECORD_SIZE = 38;
inline constexpr const char* ORIENTATION_MAGIC = "VELLORAN ORIENTATIONS (1.0)";
}  // namespace mmd
