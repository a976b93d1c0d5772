#pragma once
// The indentation pass over a written map: key/value lines, brush braces and
// plane lines get blanks in front by their brace depth; nothing else of the
// text changes. Lines are read whole, whatever their length, and the file is
// replaced whole or not at all.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_file.h"

class MapIndenter {
public:
    virtual ~MapIndenter() = default;

    // Indents the map file at path in place. False, with Error() saying why,
    // when it cannot be read or written; the file then keeps its content.
    bool Indent(const std::string& path);
    // Appends every line of the open file to out, line feeds kept; true when
    // at least one line was read.
    bool ReadRawLines(std::vector<std::string>& out);
    // Adopts a stream opened elsewhere (fmemopen, for instance) for ReadRawLines.
    void Attach(std::FILE* stream) { file_.Attach(stream); }

    // Puts the prefix of its depth in front of each line (each with its line
    // feed, the last one perhaps without).
    static void IndentLines(std::vector<std::string>& lines);
    // The same on a whole text.
    static std::string IndentText(const std::string& text);
    // Writes text indented to an open output, a piece at a time; false when a
    // write fails or nothing is open. A map written in several texts, each
    // ending with a whole line, passes the same depth (starting at 0) to
    // every call, so the brace depth runs on from one to the next.
    static bool WriteIndented(BinaryFile& output, std::string_view text, int* depth = nullptr);
    // The prefix of a line by its first character, depth running over the
    // whole text (the line's own brace counted first). Only a line's first
    // character counts, so a line that already begins with a blank is left
    // as it is.
    static std::string_view Prefix(int& depth, char first);

    const std::string& Error() const { return error_; }

private:
    TextFile file_;
    std::string error_;
};
