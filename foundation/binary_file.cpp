/*
 * Reads and writes a file of little-endian integers, length-prefixed strings and text through one
 * C stream. Open for reading works on the file itself, while modes starting with w or a write to a
 * temporary file that replaces the target only when Finish succeeds. Discarding or destroying an
 * unfinished writer therefore leaves the target as it was. The read and write calls share the
 * stream and its position, so values must be read in the order they were written.
 */
#include "foundation/binary_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/files.h"

BinaryFile::~BinaryFile() {
    // A writer still open here never reached Finish, so its partial output is dropped rather than
    // put in the target's place.
    if (writing_)
        Discard();
    else
        Close();
}

Status BinaryFile::Open(const std::string& given, const char* mode) {
    Close();
    end_ = -1;
    name_ = given;
    const auto fail = [&given](std::string why) { return Status::Failure("", given, std::move(why)); };
    // Only the first letter decides: "r+" is no replacement and edits the file in place.
    const bool replace = mode[0] == 'w' || mode[0] == 'a';
    // A replaced file that is a link stays a link: the file it leads to is replaced.
    const std::string path = replace ? platform::ReplacementTarget(given) : given;
    if (replace) {
        if (const Status writable = platform::IsWritableTarget(path); !writable)
            return fail(writable.SystemError());
        temporary_path_ = platform::TemporaryPathFor(path);
        // An append starts from a copy of the old content, so the rename keeps it.
        std::string old_content;
        if (mode[0] == 'a' && platform::FileExists(path))
            if (const Status read = platform::ReadFile(path, old_content); !read)
                return fail(read.SystemError());
        stream_ = std::fopen(temporary_path_.c_str(), mode);
        if (!stream_) return fail(platform::LastErrorText());
        // The old content goes in before the caller can write, so new output lands after it.
        if (!old_content.empty() &&
            std::fwrite(old_content.data(), 1, old_content.size(), stream_) != old_content.size()) {
            // The error text is taken before closing and deleting, which could change the system's
            // last error.
            Status failed = fail(platform::LastErrorText());
            std::fclose(stream_);
            stream_ = nullptr;
            platform::DeleteFile(temporary_path_);
            return failed;
        }
        target_path_ = path;
        // Set only once the temporary file is ready; the failed returns above leave no replacement
        // pending.
        writing_ = true;
        return Status::Ok();
    }
    // A plain file is asked about once, which tells its length too; anything
    // else is told apart for the message. A device or a pipe might never
    // end, or never answer.
    const std::int64_t size = platform::RegularFileSize(path);
    // A missing file has a negative size too, but passes both tests below, so that fopen supplies
    // the message.
    if (size < 0) {
        if (platform::IsDirectory(path)) return fail("is a directory");
        if (platform::FileExists(path)) return fail("is not a regular file (a device or a pipe)");
    }
    stream_ = std::fopen(path.c_str(), mode);
    if (!stream_) return fail(platform::LastErrorText());
    // With '+' the file may grow through this stream, so its length is not kept and RemainingBytes
    // measures it instead.
    if (size >= 0 && !std::strchr(mode, '+') && size <= std::numeric_limits<long>::max()) {
        end_ = static_cast<long>(size);
        // A small file fits the buffer whole, its end included.
        constexpr std::int64_t LARGEST = 1 << 16;
        // One byte more than the file: 100 bytes get a buffer of 101, so one fill also meets the
        // end. From 65535 bytes on, the buffer stays at 65536.
        const std::size_t length = static_cast<std::size_t>(std::min(size, LARGEST - 1)) + 1;
        buffer_.assign(length, '\0');
        // setvbuf must come before any other operation on the stream, and buffer_ must stay
        // unchanged until the stream is closed.
        std::setvbuf(stream_, buffer_.data(), _IOFBF, length);
        // The stream then knows where it stands, and tells each Offset
        // without asking the system again.
        std::fseek(stream_, 0, SEEK_SET);
    }
    return Status::Ok();
}

// Takes over the stream: Finish and Discard close it. Its length is unknown until RemainingBytes
// first measures it.
void BinaryFile::Attach(std::FILE* stream) {
    Close();
    end_ = -1;
    stream_ = stream;
}

Status BinaryFile::Finish() {
    if (!stream_) return Status::Ok();
    std::string error;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!ok) error = platform::LastErrorText();
    // fclose stands first so that it runs even after a failed flush. The replacement below needs
    // the stream closed, with all its bytes handed over.
    ok = std::fclose(stream_) == 0 && ok;
    if (!ok && error.empty()) error = platform::LastErrorText();
    stream_ = nullptr;
    if (writing_) {
        writing_ = false;
        if (ok) {
            const Status replaced = platform::ReplaceFile(temporary_path_, target_path_);
            ok = !replaced.Failed();
            if (!ok) error = replaced.SystemError();
        } else {
            platform::DeleteFile(temporary_path_);
        }
    }
    return ok ? Status::Ok() : Status::Failure("", name_, error);
}

void BinaryFile::Discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (writing_) platform::DeleteFile(temporary_path_);
    writing_ = false;
}

long BinaryFile::Offset() const { return stream_ ? std::ftell(stream_) : -1; }

// Returns -1 when the count cannot be told, as on a stream that cannot seek, or when the position
// lies past the end.
long BinaryFile::RemainingBytes() const {
    if (!stream_) return -1;
    long here = std::ftell(stream_);
    if (here < 0) return -1;
    // A file being written grows, so its end is sought afresh on each call and the position then
    // restored.
    if (end_ < 0 || writing_) {
        if (std::fseek(stream_, 0, SEEK_END) != 0) return -1;
        const long end = std::ftell(stream_);
        std::fseek(stream_, here, SEEK_SET);
        if (end < 0) return -1;
        if (!writing_) end_ = end;  // a file being read keeps its length
        return end < here ? -1 : end - here;
    }
    return end_ < here ? -1 : end_ - here;
}

bool BinaryFile::ReadInt32(std::int32_t& v) {
    unsigned char b[4];
    if (!stream_ || std::fread(b, 1, 4, stream_) != 4) return false;
    // Built byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 513. The
    // casts keep a high byte of 0x80 or more from overflowing a signed shift.
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) |
                                  static_cast<std::uint32_t>(b[1]) << 8 |
                                  static_cast<std::uint32_t>(b[2]) << 16 |
                                  static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

namespace {
void EncodeInt32(std::int32_t v, char b[4]) {
    const auto u = static_cast<std::uint32_t>(v);
    // Lowest byte first; -2 becomes FE FF FF FF.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<unsigned char>(u >> (8 * i)));
}
}  // namespace

void BinaryFile::AppendInt32(std::string& out, std::int32_t v) {
    char b[4];
    EncodeInt32(v, b);
    out.append(b, 4);
}

bool BinaryFile::WriteInt32(std::int32_t v) {
    char b[4];
    EncodeInt32(v, b);
    return stream_ && std::fwrite(b, 1, 4, stream_) == 4;
}

bool BinaryFile::ReadUInt16(std::uint16_t& v) {
    unsigned char b[2];
    if (!stream_ || std::fread(b, 1, 2, stream_) != 2) return false;
    v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool BinaryFile::WriteUInt16(std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return stream_ && std::fwrite(b, 1, 2, stream_) == 2;
}

// The length counts the terminator: "abc" is stored as 4 and four bytes. Text ends at the first
// NUL, but all n bytes are consumed, so the next read starts after them. A length of 0 gives an
// empty string.
bool BinaryFile::ReadString(std::string& out) {
    std::int32_t n = 0;
    if (!ReadInt32(n) || n < 0) return false;
    // Never allocate more than the file can still hold.
    const long remaining = RemainingBytes();
    // An unknown remainder (-1) skips this test, and the fread below then decides.
    if (remaining >= 0 && n > remaining) return false;
    std::vector<char> scratch(static_cast<std::size_t>(n));
    if (n > 0 && std::fread(scratch.data(), 1, scratch.size(), stream_) != scratch.size())
        return false;
    const void* nul = n > 0 ? std::memchr(scratch.data(), '\0', scratch.size()) : nullptr;
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - scratch.data())
            : scratch.size();
    out.assign(scratch.data(), length);
    return true;
}

bool BinaryFile::WriteString(const std::string& s) {
    if (!WriteInt32(static_cast<std::int32_t>(s.size() + 1))) return false;
    // The stream needs no test here, since WriteInt32 fails without one.
    return std::fwrite(s.c_str(), 1, s.size() + 1, stream_) == s.size() + 1;
}

bool BinaryFile::ReadInt32x3(std::int32_t v[3]) {
    for (int i = 0; i < 3; ++i) ReadInt32(v[i]);
    return true;
}

bool BinaryFile::WriteInt32x3(const std::int32_t v[3]) {
    char b[12];
    for (int i = 0; i < 3; ++i) EncodeInt32(v[i], b + 4 * i);
    return stream_ && std::fwrite(b, 1, 12, stream_) == 12;
}

bool BinaryFile::WriteLine(const std::string& text) {
    return stream_ && std::fputs(text.c_str(), stream_) >= 0 && std::fputc('\n', stream_) != EOF;
}

// Writes by length, so NUL bytes pass through, where WriteLine's fputs stops at the first.
bool BinaryFile::WriteText(const std::string& text) {
    return stream_ && std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
}
