#pragma once
// The layout preview: an SVG picture of a grown layout, one plan per z level.
#include <cstdint>
#include <string>

#include "foundation/foundry.h"
#include "foundation/template.h"

struct PreviewInfo {
    std::uint32_t seed = 0;
    double fill = 0.0;  // share of the grid's cells filled, 0 to 1
    int passes = 1;     // growth passes needed (restarts + 1)
};

class LayoutPreview {
public:
    virtual ~LayoutPreview() = default;
    // Writes the picture of layout to path, replacing the file atomically.
    bool Write(const std::string& path, const Template& layout, const Foundry& foundry,
               const PreviewInfo& info, std::string* error = nullptr);
};
