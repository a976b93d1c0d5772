#pragma once
// The contents of a foundry's summary.INI.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"

struct FoundrySummary {
    std::string description;
    std::int32_t game_type = 2;
    std::int32_t quantum_unit_x = 256;
    std::int32_t quantum_unit_y = 256;
    std::int32_t quantum_unit_z = 256;
    // The lines of [population], as the gameplay stage reads them; none when
    // the file has no such section.
    std::optional<std::vector<platform::ProfileLine>> population;

    virtual ~FoundrySummary() = default;
};
