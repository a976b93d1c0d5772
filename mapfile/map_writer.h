#pragma once
// The one writer of map text's numbers, face lines and key lines. Numbers
// are written in their shortest exact form: an integer as an integer, a
// decimal number in the fewest digits that read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapfile/map_line.h"

struct MapPlane;

class MapWriter {
   public:
    // The most characters one written number takes.
    static constexpr std::size_t MAX_NUMBER_TEXT = 32;
    // An origin line as the assembled map spells it, up to its value:
    // the key, eight blanks, the opening quote of the value.
    static constexpr std::string_view ORIGIN_LINE_START = "\"origin\"        \"";

    virtual ~MapWriter() = default;

    // Writes v at to and returns the end of what it wrote (at most MAX_NUMBER_TEXT).
    static char* WriteNumber(char* to, double v);
    static char* WriteInteger(char* to, std::int64_t v);
    // Writes a number as read, moved by offset; an integer stays exact.
    // *moved, when given, receives the moved value.
    static char* WriteMoved(char* to, const MapLine::Number& n, std::int64_t offset,
                            double* moved = nullptr);
    static std::string FormatNumber(double v);

    // "( x y z ) ( x y z ) ( x y z ) texture ..." with the plane's texture
    // part in its own spelling (Standard or Valve 220) and a line feed.
    static void AppendFace(std::string& out, const MapPlane& plane);
    // "key" "value" and a line feed.
    static void AppendKeyValue(std::string& out, std::string_view key, std::string_view value);
};
