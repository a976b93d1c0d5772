/*
 * Builds map text out of numbers, faces and key/value pairs, mostly by appending to a string the
 * caller owns. Decimal values pass through WriteNumber into a small stack buffer, and the returned
 * end pointer gives their length, as no terminating zero is written. Indentation is a separate
 * pass over text that is already complete, so the appending methods put no blanks in front of
 * their lines.
 */
#include "mapfile/map_writer.h"

#include <charconv>
#include <cmath>

#include "mapfile/map_geometry.h"
#include "mapfile/map_tokenizer.h"

char* MapWriter::WriteNumber(char* to, double v) {
    // Negative zero compares equal to 0 as well, so it loses its sign here.
    if (v == 0) {
        *to = '0';
        return to + 1;
    }
    // Below 2^53 a whole double converts to an integer exactly; larger values, infinities and NaN
    // fail this test and go to to_chars.
    if (std::nearbyint(v) == v && std::fabs(v) < 9007199254740992.0)
        return WriteInteger(to, static_cast<std::int64_t>(v));
    return std::to_chars(to, to + MAX_NUMBER_TEXT, v).ptr;
}

char* MapWriter::WriteMovedReal(char* to, double real, std::int64_t offset, double* moved) {
    const double v = real + static_cast<double>(offset);
    if (moved) *moved = v;
    return WriteNumber(to, v);
}

std::string MapWriter::FormatNumber(double v) {
    char text[MAX_NUMBER_TEXT];
    return std::string(text, WriteNumber(text, v));
}

void MapWriter::AppendFace(std::string& out, const MapFace& p) {
    char text[MAX_NUMBER_TEXT];
    const auto number = [&](double v) { out.append(text, WriteNumber(text, v)); };
    for (const Vec3& v : p.points) {
        out += "( ";
        number(v.x);
        out += ' ';
        number(v.y);
        out += ' ';
        number(v.z);
        out += " ) ";
    }
    // A texture name that would not read back as one word is quoted.
    bool plain = !p.texture.empty() && p.texture.find("//") == std::string::npos;
    // EndsWord leaves out braces, which the tokenizer splits off only at the start of a token;
    // here a brace anywhere in the name brings quotes, so {grate is written as "{grate".
    for (char c : p.texture) plain = plain && !MapTokenizer::EndsWord(c) && c != '{' && c != '}';
    if (plain) {
        out += p.texture;
    } else {
        out += '"';
        out += p.texture;
        out += '"';
    }
    if (p.valve220) {
        for (const auto& axis : p.axes) {
            out += " [";
            for (double a : axis) {
                out += ' ';
                number(a);
            }
            out += " ]";
        }
    }
    for (double t : p.texture_params) {
        out += ' ';
        number(t);
    }
    out += '\n';
}

void MapWriter::AppendKeyValue(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\" \"";
    out += value;
    out += "\"\n";
}

// Both lines start with //, so MapTokenizer skips them when the map is read back.
std::string MapWriter::Header(bool quake1, bool valve220) {
    std::string text = quake1 ? "// Game: Quake\n" : "// Game: Quake 2\n";
    if (valve220)
        text += quake1 ? "// Format: Valve\n" : "// Format: Quake2 (Valve)\n";
    else
        text += quake1 ? "// Format: Standard\n" : "// Format: Quake2\n";
    return text;
}

std::string MapWriter::Indented(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int depth = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        // IndentPrefix updates depth, so it must run once per line and in order: a brush's {
        // raises depth to 2 and gets one blank, its faces get two, and its } drops depth to 1 and
        // gets one.
        out += IndentPrefix(depth, text[start]);
        out.append(text.data() + start, end - start);
        start = end;
    }
    return out;
}
