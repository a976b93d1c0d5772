#pragma once
// The one wrapper of a file stream through which the programs' own formats are
// read and written. It fixes the encoding: int32 as four bytes little-endian,
// a string as an int32 count (text length plus one) followed by the text and a
// NUL byte.
//
// A file opened for writing ("w" and "a" modes) is written to a temporary file beside
// it and only replaces the target when Close() finds every write complete, so
// a reader never sees a torn file. An object destroyed while still writing
// discards its temporary file and leaves the old file as it was.
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/status.h"

class BinaryFile {
public:
    BinaryFile() = default;
    virtual ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Closes any open stream first, then opens path with an fopen mode; a
    // failure names the path (File()) and why (SystemError(), in words).
    Status Open(const std::string& path, const char* mode);
    // Adopts a stream opened elsewhere (for instance with fmemopen) for reading.
    void Attach(std::FILE* stream);
    // Closes the stream; for a file being written, commits it. A failure
    // (closing or committing) names the file and why, as Open's does;
    // nothing open is a success.
    Status Finish();
    // Finish as a number: 0 on success, EOF when closing or committing failed.
    int Close() { return Finish() ? 0 : EOF; }
    // Abandons a file being written: the target keeps its old content.
    void Discard();

    bool IsOpen() const { return stream_ != nullptr; }
    std::FILE* Stream() const { return stream_; }
    // Bytes between the read position and the end, or -1 when unknown.
    long RemainingBytes() const;
    long Offset() const;

    bool ReadString(std::string& out);
    bool WriteString(const std::string& s);
    bool ReadInt32x3(std::int32_t v[3]);
    bool WriteInt32x3(const std::int32_t v[3]);
    bool ReadInt32(std::int32_t& v);
    bool WriteInt32(std::int32_t v);
    // Appends v to out in the file's encoding, for a caller that gathers many
    // numbers and writes them with one WriteText.
    static void AppendInt32(std::string& out, std::int32_t v);
    bool ReadUInt16(std::uint16_t& v);
    bool WriteUInt16(std::uint16_t v);
    // Writes text and a line feed.
    bool WriteLine(const std::string& text);
    // Writes text as it stands.
    bool WriteText(const std::string& text);

protected:
    std::FILE* stream_ = nullptr;

private:
    std::string target_path_;
    std::string temporary_path_;
    std::string name_;  // the path given to the last Open, for a failure to name
    bool writing_ = false;
    // Where a stream opened for reading ends, as its Open found it or once
    // asked (-1: not yet), so that no question costs a seek to the end and
    // back (which would throw away what the stream has read ahead).
    mutable long end_ = -1;
    // The buffer of a stream opened for reading a file of known length, so
    // that the stream need not ask the system for a size of its own.
    std::string buffer_;
};
