#include "client/map_indenter.h"

#include <string_view>

namespace {

// Bytes read, and indented text gathered, before each write.
constexpr std::size_t CHUNK_SIZE = 1 << 16;

// Appends every line of text (each with its line feed, the last one perhaps
// without) to out with its prefix.
void AppendIndented(std::string& out, std::string_view text, int& depth) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        out += MapIndenter::Prefix(depth, text[start]);
        out.append(text.data() + start, end - start);
        start = end;
    }
}

bool WriteAll(std::FILE* stream, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

std::string_view MapIndenter::Prefix(int& depth, char first) {
    if (first == '{') ++depth;
    if (first == '}') --depth;
    if (depth == 1 && first == '"') return "  ";
    if (depth == 2 && first == '(') return "  ";
    if (depth == 2 && first == '{') return " ";
    if (depth == 1 && first == '}') return " ";
    return {};
}

// Streams the file through in chunks into a temporary file beside it, a
// line that spans chunks held back until its line feed has come, so that
// neither the map nor its lines are held in memory whole.
bool MapIndenter::Indent(const std::string& path) {
    error_.clear();
    if (!file_.Open(path, "rt")) {
        error_ = "cannot open " + path + ": " + file_.Error();
        return false;
    }
    TextFile output;
    if (!output.Open(path, "wt")) {
        file_.Close();
        error_ = "cannot write " + path + ": " + output.Error();
        return false;
    }
    std::string buffer(CHUNK_SIZE, '\0');
    std::string pending;  // the start of a line whose line feed is still to come
    std::string out;
    out.reserve(CHUNK_SIZE + CHUNK_SIZE / 2);
    int depth = 0;
    bool write_ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_.Stream());
        if (n == 0) break;
        const std::string_view chunk(buffer.data(), n);
        const std::size_t last_feed = chunk.rfind('\n');
        if (last_feed == std::string_view::npos) {
            pending += chunk;
            continue;
        }
        if (pending.empty()) {
            AppendIndented(out, chunk.substr(0, last_feed + 1), depth);
        } else {
            pending += chunk.substr(0, last_feed + 1);
            AppendIndented(out, pending, depth);
        }
        pending.assign(chunk.substr(last_feed + 1));
        if (out.size() >= CHUNK_SIZE) {
            write_ok = write_ok && WriteAll(output.Stream(), out);
            out.clear();
        }
    }
    AppendIndented(out, pending, depth);
    write_ok = write_ok && WriteAll(output.Stream(), out);
    const bool read_failed = file_.ReadFailed();
    file_.Close();
    if (read_failed) {
        output.Discard();
        error_ = "cannot read " + path + ": read error";
        return false;
    }
    if (!write_ok) {
        output.Discard();
        error_ = "cannot write " + path + ": the disk may be full";
        return false;
    }
    if (output.Close() != 0) {
        error_ = "cannot write " + path + ": " + output.Error();
        return false;
    }
    return true;
}

bool MapIndenter::ReadRawLines(std::vector<std::string>& out) {
    bool any = false;
    std::string line;
    while (file_.ReadRawLine(line)) {
        out.push_back(line);
        any = true;
    }
    return any;
}

void MapIndenter::IndentLines(std::vector<std::string>& lines) {
    int depth = 0;
    for (std::string& line : lines) {
        const std::string_view prefix = Prefix(depth, line.empty() ? '\0' : line[0]);
        line.insert(0, prefix.data(), prefix.size());
    }
}

std::string MapIndenter::IndentText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int depth = 0;
    AppendIndented(out, text, depth);
    return out;
}

bool MapIndenter::WriteIndented(BinaryFile& output, std::string_view all, int* depth_carried) {
    std::string out;
    out.reserve(CHUNK_SIZE + CHUNK_SIZE / 2);
    int own_depth = 0;
    int& depth = depth_carried ? *depth_carried : own_depth;
    std::size_t start = 0;
    while (start < all.size()) {
        // A piece of about a chunk, ending after a line feed (or at the end).
        std::size_t end = start + CHUNK_SIZE < all.size() ? all.find('\n', start + CHUNK_SIZE)
                                                          : std::string_view::npos;
        end = end == std::string_view::npos ? all.size() : end + 1;
        out.clear();
        AppendIndented(out, all.substr(start, end - start), depth);
        if (!output.IsOpen() || !WriteAll(output.Stream(), out)) return false;
        start = end;
    }
    return output.IsOpen();
}
