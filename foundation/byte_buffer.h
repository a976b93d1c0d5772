#pragma once
// An owned block of bytes of a fixed size.
#include <cstddef>
#include <vector>

class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t size = 0) : bytes_(size) {}
    virtual ~ByteBuffer() = default;

    char* Data() { return bytes_.data(); }
    const char* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<char> bytes_;
};
