#include "foundation/text_file.h"

#include <cstring>

bool TextFile::ReadRawLine(std::string& line) {
    line.clear();
    if (!stream_) return false;
    char* buffer = line_buffer_.Data();
    const int size = static_cast<int>(line_buffer_.Size());
    while (std::fgets(buffer, size, stream_)) {
        // fgets stops at a NUL byte as if it ended the text; count what it read.
        const std::size_t n = std::strlen(buffer);
        line.append(buffer, n);
        if (n > 0 && buffer[n - 1] == '\n') return true;
        if (n + 1 < static_cast<std::size_t>(size) && !std::feof(stream_)) {
            // A NUL byte inside the line: keep reading the rest of the line.
            continue;
        }
    }
    return !line.empty();
}

bool TextFile::ReadFailed() const { return stream_ && std::ferror(stream_); }
