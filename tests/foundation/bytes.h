#pragma once
// Builds the bytes of binary files by hand, in the encoding of the formats:
// int32 little-endian, strings counted with their NUL.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

class Bytes {
   public:
    Bytes& I32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& I32s(std::initializer_list<std::int32_t> vs) {
        for (std::int32_t v : vs) I32(v);
        return *this;
    }
    Bytes& U16(std::uint16_t v) {
        bytes_ += static_cast<char>(v & 0xFF);
        bytes_ += static_cast<char>(v >> 8);
        return *this;
    }
    // A counted string: length + 1, the text, a NUL.
    Bytes& Str(const std::string& s) {
        I32(static_cast<std::int32_t>(s.size() + 1));
        bytes_ += s;
        bytes_ += '\0';
        return *this;
    }
    Bytes& Raw(const std::string& s) {
        bytes_ += s;
        return *this;
    }
    const std::string& str() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

   private:
    std::string bytes_;
};

// One .mmd cell record.
struct MmdCell {
    std::uint16_t word;
    std::int32_t x, y, z;
    std::int32_t module_id = 0;
    std::int32_t filled = 0;
};

inline const char* const MMD_MAGIC = "KORVANE TECHNOLOGY     .MMD (1.0)";
inline const char* const MTF_MAGIC = "KORVANE TECHNOLOGY, MTF (1.0)";

// A whole .mmd descriptor.
inline std::string Mmd(std::int32_t id, const std::string& map_name, std::int32_t ex,
                       std::int32_t ey, std::int32_t ez, const std::vector<MmdCell>& cells,
                       const std::string& magic = MMD_MAGIC) {
    Bytes b;
    b.Str(magic).I32(id).Str(map_name).I32(ex).I32(ey).I32(ez);
    b.I32(static_cast<std::int32_t>(cells.size()));
    for (const MmdCell& c : cells)
        b.U16(c.word).I32(c.x).I32(c.y).I32(c.z).I32(c.module_id).I32(c.filled);
    return b.str();
}

// One template-file record.
struct MtfRecord {
    std::int32_t id, x, y, z, first;
};

// A whole .mtf template file.
inline std::string Mtf(std::int32_t sx, std::int32_t sy, std::int32_t sz,
                       std::initializer_list<MtfRecord> records) {
    Bytes b;
    b.Str(MTF_MAGIC).I32(sx).I32(sy).I32(sz).I32(static_cast<std::int32_t>(records.size()));
    for (const MtfRecord& r : records) b.I32(r.id).I32(r.x).I32(r.y).I32(r.z).I32(r.first);
    return b.str();
}

}  // namespace test_support
