#pragma once
// The generator a foundry's summary names "Generic": the plain growth of
// LayoutGenerator.
#include "server/layout_generator.h"

class GenericGenerator : public LayoutGenerator {
public:
    GenericGenerator() { name = "Generic"; }
    ~GenericGenerator() override = default;
};
