#pragma once
// The readable text form of a prefab descriptor, one module per file:
//
//   # a straight hall along x
//   id 17
//   map hall_x.map
//   extent 2 1 1
//   cell 0 0 0  -x +x
//   cell 1 0 0  -x +x
//
//   turns 4          # also used turned by every quarter turn
//   mirror x         # also used reflected across the x axis (+y and -y swap)
//
// "id", "map" and "extent" appear once each, in any order; "turns 2" or
// "turns 4" (also turned by a half turn, or by every quarter turn, about the
// vertical axis) and "mirror x", "mirror y" at most once each; "cell X Y Z" once
// per cell, in the order the descriptor lists them, followed by the cell's
// openings (+x -x +y -y, any order) and, when they are not 0, "id=N" and
// "filled=N" for the cell's module_id and filled values. '#' starts a comment.
// A map name is the rest of its line, or a double-quoted text in which \\, \"
// and \xHH stand for a backslash, a quote and any byte. Numbers are decimal
// 32-bit integers.
//
// Parse(Format(m)) gives m again for every module, so text and descriptor
// convert both ways without loss.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/prefab_module.h"
#include "foundation/status.h"

class ModuleText {
   public:
    virtual ~ModuleText() = default;

    // Reads the text of one module into module. Returns every problem found,
    // each naming name as its file and the line ("name:line: problem", or
    // "name: problem" for a missing line); none when module was read.
    static std::vector<Status> Parse(const std::string& text, const std::string& name,
                                     PrefabModule& module);

    // The text of a module; ends in a line feed.
    static std::string Format(const PrefabModule& module);

    // The openings of a cell as words, "+x -x +y -y" order; empty for none.
    static std::string OpeningsText(std::uint16_t openings);
};
