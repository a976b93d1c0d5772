#pragma once
// A 128-bit digest of bytes and numbers, for knowing whether what decided a
// stored result is still the same (a piece's map, its cells, the code that
// measured it). Not for secrets: anyone may make two inputs that collide.
#include <cstdint>
#include <cstring>
#include <string_view>

class ContentHash {
public:
    struct Digest {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Digest& o) const { return a == o.a && b == o.b; }
        bool operator!=(const Digest& o) const { return !(*this == o); }
        bool operator<(const Digest& o) const { return a != o.a ? a < o.a : b < o.b; }
    };

    virtual ~ContentHash() = default;

    // Bytes, with their length, so that "ab" + "c" and "a" + "bc" differ.
    ContentHash& Add(std::string_view bytes) {
        Word(bytes.size());
        std::size_t i = 0;
        // A long run of bytes goes through four lanes of its own, 32 bytes
        // at a time: each lane's steps wait for its last one only, so the
        // four go at once (a prefab map is read at several bytes a cycle).
        // The lanes are folded in after; the rest goes word by word.
        if (bytes.size() >= 2 * STRIPE) {
            std::uint64_t lane[4] = {a_ ^ K1, b_ ^ K2, a_ + K3, b_ + K4};
            for (; i + STRIPE <= bytes.size(); i += STRIPE)
                for (int k = 0; k < 4; ++k) {
                    std::uint64_t w;
                    std::memcpy(&w, bytes.data() + i + 8 * k, 8);
                    lane[k] = Rotl(lane[k] + w * K2, 31) * K1;
                }
            for (const std::uint64_t l : lane) Word(l);
        }
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, bytes.data() + i, 8);
            Word(w);
        }
        std::uint64_t tail = 0;
        for (std::size_t k = 0; i + k < bytes.size(); ++k)
            tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        Word(tail);
        return *this;
    }
    ContentHash& Add(std::int64_t v) {
        Word(static_cast<std::uint64_t>(v));
        return *this;
    }
    Digest Result() const { return {Mix(a_ ^ b_ * 0x9E3779B97F4A7C15ULL), Mix(b_ + Rotl(a_, 23))}; }

private:
    static constexpr std::size_t STRIPE = 32;
    static constexpr std::uint64_t K1 = 0x9E3779B185EBCA87ULL, K2 = 0xC2B2AE3D27D4EB4FULL,
                                   K3 = 0x165667B19E3779F9ULL, K4 = 0x85EBCA77C2B2AE63ULL;

    static std::uint64_t Rotl(std::uint64_t v, int r) { return v << r | v >> (64 - r); }
    static std::uint64_t Mix(std::uint64_t v) {
        v ^= v >> 33;
        v *= 0xFF51AFD7ED558CCDULL;
        v ^= v >> 33;
        v *= 0xC4CEB9FE1A85EC53ULL;
        v ^= v >> 33;
        return v;
    }
    // Two lanes of different mixing, each seeing every word.
    void Word(std::uint64_t w) {
        a_ = Rotl(a_ ^ (w * 0x87C37B91114253D5ULL), 31) * 0x4CF5AD432745937FULL;
        b_ = Rotl(b_ + (w ^ 0x52DCE729DA3ED7B5ULL), 27) * 0x9E3779B97F4A7C15ULL + a_;
    }

    std::uint64_t a_ = 0x6A09E667F3BCC908ULL;
    std::uint64_t b_ = 0xBB67AE8584CAA73BULL;
};
