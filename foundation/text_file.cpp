#include "foundation/text_file.h"

// Reads byte by byte through the line buffer, flushing it into line whenever it
// is full, so lines of any length and lines holding NUL bytes come back whole.
bool TextFile::ReadRawLine(std::string& line) {
    line.clear();
    if (!stream_) return false;
    char* buffer = line_buffer_.Data();
    const std::size_t size = line_buffer_.Size();
    std::size_t n = 0;
    int ch;
    while ((ch = std::getc(stream_)) != EOF) {
        buffer[n++] = static_cast<char>(ch);
        if (ch == '\n') {
            line.append(buffer, n);
            return true;
        }
        if (n == size) {
            line.append(buffer, n);
            n = 0;
        }
    }
    line.append(buffer, n);
    return !line.empty();
}

bool TextFile::ReadFailed() const { return stream_ && std::ferror(stream_); }
