/*
 * Builds SVG markup in one string, out_, and either keeps it for Finish or passes it to a C stream
 * in pieces. Open pushes tag names on a stack and Close pops them, so end tags come out innermost
 * first and Finish can close what remains. Attribute values and text pass through Escape; tag
 * names, attribute names and Raw markup go in unchanged. Between BeginPath and EndPath only
 * PathCommand may be called, because the d attribute is still open. After a failed write ok_ stays
 * false and later text is dropped.
 */
#include "server/svg_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes
// there do not form one (overlong forms and surrogates count as invalid).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // char may be signed; the cast keeps bytes from 0x80 up from turning negative in the
    // comparisons.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    // Continuation bytes, 0x80 to 0xBF, cannot lead and end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not rule out bad codes: E0 80 AF decodes to 0x2F, which is
    // overlong, and F4 90 80 80 to 0x110000, which is past the last code point.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    // U+FFFE and U+FFFF are not XML characters either.
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

}  // namespace

// Works byte by byte in three cases: ASCII, a valid UTF-8 sequence copied whole, and a stray byte.
// Text that is already escaped is escaped again, "&lt;" becoming "&amp;lt;", so it must be passed
// in plain.
std::string SvgWriter::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&apos;";
                    break;
                default:
                    // Control characters other than blanks are not allowed in XML 1.0.
                    out += (c < 0x20 && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // A lone byte of an 8-bit code page (a name written on Windows): Latin-1.
        if (c >= 0xA0) {
            // Latin-1 bytes from 0xA0 equal their Unicode code points, so 0xE9 becomes "&#xE9;".
            // Those from 0x80 to 0x9F are control codes there and become '?'.
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
            out += reference;
        } else {
            out += '?';
        }
        // Only the one byte is skipped, so a valid sequence right after it is still recognised.
        ++i;
    }
    return out;
}

std::string SvgWriter::Number(double value) {
    if (!std::isfinite(value)) return "0";
    // Fixed notation writes the largest double with 309 digits before the point, which fits with
    // sign and decimals. to_chars ignores the locale, so the decimal sign is a point everywhere.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "0";
    std::string s(buffer, end);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The two decimals guarantee a point, which stops the loop above: "100.00" shrinks to "100."
    // and then "100", while "12.50" becomes "12.5".
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value such as -0.001 is rounded to "-0.00" and arrives here as "-0".
    if (s == "-0") s = "0";
    return s;
}

void SvgWriter::AppendInt(std::string& out, long long value) {
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void SvgWriter::Begin(double width, double height) {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string w = Number(width);
    const std::string h = Number(height);
    Open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                 {"width", w},
                 {"height", h},
                 {"viewBox", "0 0 " + w + " " + h}});
}

void SvgWriter::WriteAttributes(std::initializer_list<Attribute> attributes) {
    for (const Attribute& a : attributes) {
        out_ += ' ';
        out_ += a.first;
        out_ += "=\"";
        out_ += Escape(a.second);
        out_ += '"';
    }
}

void SvgWriter::Open(std::string_view tag, std::initializer_list<Attribute> attributes) {
    out_ += '<';
    out_ += tag;
    WriteAttributes(attributes);
    out_ += ">\n";
    // The stack keeps its own copy of the name, so the caller's view need not live until Close.
    open_.emplace_back(tag);
}

void SvgWriter::Close() {
    if (open_.empty()) return;
    out_ += "</";
    out_ += open_.back();
    out_ += ">\n";
    open_.pop_back();
    MaybeFlush();
}

void SvgWriter::Empty(std::string_view tag, std::initializer_list<Attribute> attributes) {
    out_ += '<';
    out_ += tag;
    WriteAttributes(attributes);
    out_ += "/>\n";
    MaybeFlush();
}

void SvgWriter::Text(std::string_view tag, std::initializer_list<Attribute> attributes,
                     std::string_view text) {
    out_ += '<';
    out_ += tag;
    WriteAttributes(attributes);
    out_ += '>';
    out_ += Escape(text);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    MaybeFlush();
}

void SvgWriter::Raw(std::string_view markup) {
    out_ += markup;
    MaybeFlush();
}

void SvgWriter::BeginPath(std::initializer_list<Attribute> attributes) {
    out_ += "<path";
    WriteAttributes(attributes);
    out_ += " d=\"";
}

void SvgWriter::PathCommand(char command, std::initializer_list<long long> numbers) {
    // A large plan holds hundreds of thousands of commands: each is put
    // together here and appended once.
    char buffer[8 + 24 * 8];
    char* at = buffer;
    char* const end = buffer + sizeof buffer;
    *at++ = command;
    bool first = true;
    for (long long n : numbers) {
        // A long long takes at most 20 characters and the blank one more, so 25 free bytes always
        // suffice and to_chars cannot fail. A longer list spills into out_ and goes on.
        if (end - at < 25) {
            out_.append(buffer, at);
            at = buffer;
        }
        if (!first) *at++ = ' ';
        first = false;
        at = std::to_chars(at, end, n).ptr;
    }
    out_.append(buffer, at);
    MaybeFlush();
}

void SvgWriter::EndPath() {
    out_ += "\"/>\n";
    MaybeFlush();
}

void SvgWriter::Flush() {
    // The buffer is emptied even after a failure, so memory does not grow. The stream may still
    // hold data of its own, so the caller must also check its closing.
    if (ok_ && !out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size())
        ok_ = false;
    out_.clear();
}

std::string SvgWriter::Finish() {
    while (!open_.empty()) Close();
    if (!file_) return std::move(out_);
    Flush();
    return {};
}
