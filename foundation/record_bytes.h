#pragma once
// The bytes of one stored record: numbers, exact doubles and strings put one
// after another, and read back in the same order. Reading checks every
// length, so that bytes of another make read as a failure, never past the end.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class RecordBytes {
public:
    RecordBytes() = default;
    // Bytes to read from (they must outlive this).
    explicit RecordBytes(std::string_view bytes) : in_(bytes) {}
    virtual ~RecordBytes() = default;

    void PutInt(std::int64_t v) {
        char b[8];
        const auto u = static_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(u >> (8 * i));
        out_.append(b, 8);
    }
    void PutDouble(double v) {
        std::int64_t bits;
        std::memcpy(&bits, &v, 8);
        PutInt(bits);
    }
    void PutString(std::string_view s) {
        PutInt(static_cast<std::int64_t>(s.size()));
        out_.append(s);
    }
    const std::string& Text() const { return out_; }

    bool GetInt(std::int64_t& v) {
        if (in_.size() - at_ < 8) return false;
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
        at_ += 8;
        v = static_cast<std::int64_t>(u);
        return true;
    }
    // A count of things of at least min_size bytes each that the rest can hold.
    bool GetCount(std::size_t& n, std::size_t min_size = 1) {
        std::int64_t v;
        if (!GetInt(v) || v < 0 || static_cast<std::uint64_t>(v) > (in_.size() - at_) / min_size) return false;
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool GetInt(int& v) {
        std::int64_t w;
        if (!GetInt(w) || w < INT32_MIN || w > INT32_MAX) return false;
        v = static_cast<int>(w);
        return true;
    }
    bool GetDouble(double& v) {
        std::int64_t bits;
        if (!GetInt(bits)) return false;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    bool GetString(std::string& s) {
        std::size_t n;
        if (!GetCount(n)) return false;
        s.assign(in_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool AtEnd() const { return at_ == in_.size(); }

private:
    std::string out_;
    std::string_view in_;
    std::size_t at_ = 0;
};
