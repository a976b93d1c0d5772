#pragma once
// A BinaryFile for text, read and written line by line through a 512-byte
// line buffer. Lines of any length are read whole.
#include <string>

#include "foundation/binary_file.h"
#include "foundation/byte_buffer.h"

class TextFile : public BinaryFile {
public:
    static constexpr std::size_t LINE_BUFFER_SIZE = 512;

    TextFile() : line_buffer_(LINE_BUFFER_SIZE) {}
    ~TextFile() override = default;

    // Reads the next line with its line feed (when it has one) into line.
    // False at the end of the file when nothing was read.
    bool ReadRawLine(std::string& line);
    // True when the stream stopped because of a read error.
    bool ReadFailed() const;

private:
    ByteBuffer line_buffer_;
};
