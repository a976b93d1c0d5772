#pragma once
// A small writer of SVG (XML) text: elements with attributes, nested groups,
// path data written number by number, and escaping of everything that comes
// from outside, so the result is always well-formed whatever bytes a map name
// holds. The text either collects in memory (Finish hands it over) or streams
// to a file in pieces of BUFFER_SIZE, so that a large picture is never held whole.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SvgWriter {
   public:
    using Attribute = std::pair<std::string_view, std::string>;
    static constexpr std::size_t BUFFER_SIZE = 1 << 16;

    // Text collects in memory.
    SvgWriter() = default;
    // Text goes to out (a stream opened for writing, which stays the caller's).
    explicit SvgWriter(std::FILE* out) : file_(out) {}
    virtual ~SvgWriter() = default;

    // Starts the document: the XML declaration and the open <svg> root.
    void Begin(double width, double height);
    // Opens an element that later children go into; Close() ends it.
    void Open(std::string_view tag, std::initializer_list<Attribute> attributes = {});
    // Ends the innermost open element.
    void Close();
    // Writes an element without content: <tag .../>.
    void Empty(std::string_view tag, std::initializer_list<Attribute> attributes);
    // Writes an element holding only text: <tag ...>text</tag>.
    void Text(std::string_view tag, std::initializer_list<Attribute> attributes,
              std::string_view text);
    // Writes raw markup as it stands (for a style sheet the caller wrote).
    void Raw(std::string_view markup);

    // A <path> whose data follows command by command: BeginPath writes the
    // element up to its d attribute, PathCommand one command letter and its
    // whole numbers (M x y, h dx, v dy, z ...), EndPath ends the element.
    void BeginPath(std::initializer_list<Attribute> attributes);
    void PathCommand(char command, std::initializer_list<long long> numbers = {});
    void EndPath();

    // Closes every element still open. In memory: hands over the text. To a
    // file: writes what is left and hands over an empty string.
    std::string Finish();
    // False once a write to the file failed.
    bool Ok() const { return ok_; }

    // Escapes text for an attribute value or character data: the five XML
    // specials become entities, characters that XML forbids become '?', and
    // bytes that are not valid UTF-8 are taken as Latin-1 and written as
    // character references.
    static std::string Escape(std::string_view text);
    // A number in short form: at most two decimals, no trailing zeros.
    static std::string Number(double value);
    // Appends a whole number in decimal.
    static void AppendInt(std::string& out, long long value);

   private:
    void WriteAttributes(std::initializer_list<Attribute> attributes);
    // Hands a full buffer to the file.
    void MaybeFlush() {
        if (file_ && out_.size() >= BUFFER_SIZE) Flush();
    }
    void Flush();

    std::string out_;
    std::vector<std::string> open_;
    std::FILE* file_ = nullptr;
    bool ok_ = true;
};
