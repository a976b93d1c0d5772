#pragma once
// Whether the files a run leaves are whole: a template file of exactly its
// records, a map with balanced braces and one world entity.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "foundation/mtf_format.h"

// A template file that is complete: the magic, the sizes and every record.
inline bool TemplateFileIsWhole(const std::string& bytes) {
    if (bytes.size() < static_cast<std::size_t>(mtf::HEADER_SIZE)) return false;
    if (std::memcmp(bytes.data() + 4, mtf::MAGIC, std::strlen(mtf::MAGIC) + 1) != 0) return false;
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<unsigned char>(bytes[46 + i]);
    return bytes.size() == mtf::HEADER_SIZE + static_cast<std::size_t>(count) * mtf::RECORD_SIZE;
}

// A map whose braces balance and that holds exactly one worldspawn.
inline bool MapIsWhole(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int depth = 0, worlds = 0;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (line[first] == '{') ++depth;
        if (line[first] == '}' && --depth < 0) return false;
        if (line.find("\"classname\" \"worldspawn\"") != std::string::npos) ++worlds;
    }
    return depth == 0 && worlds == 1 && !text.empty() && text.back() == '\n';
}
