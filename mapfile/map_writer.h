#pragma once
// The one writer of map text's numbers, face lines and key lines. Numbers
// are written in their shortest exact form: an integer as an integer, a
// decimal number in the fewest digits that read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mapfile/map_line.h"

struct MapFace;

class MapWriter {
   public:
    static constexpr char DIGIT_PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // The most characters one written number takes.
    static constexpr std::size_t MAX_NUMBER_TEXT = 32;
    // An origin line as the assembled map spells it, up to its value:
    // the key, eight blanks, the opening quote of the value.
    static constexpr std::string_view ORIGIN_LINE_START = "\"origin\"        \"";

    virtual ~MapWriter() = default;

    // Writes v at to and returns the end of what it wrote (at most MAX_NUMBER_TEXT).
    static char* WriteNumber(char* to, double v);
    // The same for an integer; inline, as the copy of every prefab writes
    // each of its coordinates with it.
    static char* WriteInteger(char* to, std::int64_t v) {
        std::uint64_t u = static_cast<std::uint64_t>(v);
        if (v < 0) {
            *to++ = '-';
            u = 0 - u;
        }
        int digits = 1;
        for (std::uint64_t rest = u; rest >= 10; rest /= 10) ++digits;
        char* const end = to + digits;
        char* at = end;
        while (u >= 100) {
            at -= 2;
            std::memcpy(at, DIGIT_PAIRS + (u % 100) * 2, 2);
            u /= 100;
        }
        if (u >= 10) {
            at -= 2;
            std::memcpy(at, DIGIT_PAIRS + u * 2, 2);
        } else {
            *--at = static_cast<char>('0' + u);
        }
        return end;
    }
    // Writes a number as read, moved by offset; an integer stays exact.
    // *moved, when given, receives the moved value.
    static char* WriteMoved(char* to, const MapLine::Number& n, std::int64_t offset,
                            double* moved = nullptr) {
        if (n.integral) {
            const std::int64_t v = n.whole + offset;
            if (moved) *moved = static_cast<double>(v);
            return WriteInteger(to, v);
        }
        return WriteMovedReal(to, n.real, offset, moved);
    }
    static std::string FormatNumber(double v);

    static char* WriteMovedReal(char* to, double real, std::int64_t offset, double* moved);

    // "( x y z ) ( x y z ) ( x y z ) texture ..." with the plane's texture
    // part in its own spelling (Standard or Valve 220) and a line feed.
    static void AppendFace(std::string& out, const MapFace& plane);
    // "key" "value" and a line feed.
    static void AppendKeyValue(std::string& out, std::string_view key, std::string_view value);

    // The comment lines a written map starts with, which level editors read
    // to know its game (Quake or Quake 2) and its face format.
    static std::string Header(bool quake1, bool valve220);

    // The indentation of a written map: key/value lines, brush braces and
    // face lines get blanks in front by their brace depth; nothing else of
    // the text changes. Prefix gives a line's by its first character, depth
    // running over the whole text (the line's own brace counted first): only
    // that character counts, so a line that already begins with a blank is
    // left as it is.
    static std::string_view IndentPrefix(int& depth, char first) {
        if (first == '{') ++depth;
        if (first == '}') --depth;
        if (depth == 1 && first == '"') return "  ";
        if (depth == 2 && first == '(') return "  ";
        if (depth == 2 && first == '{') return " ";
        if (depth == 1 && first == '}') return " ";
        return {};
    }
    // The text with the prefix of its depth in front of each line (each with
    // its line feed, the last one perhaps without).
    static std::string Indented(std::string_view text);
};
