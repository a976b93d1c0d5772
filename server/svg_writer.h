#pragma once
// A small writer of SVG (XML) text: elements with attributes, nested groups,
// and escaping of everything that comes from outside, so the result is always
// well-formed whatever bytes a map name holds.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SvgWriter {
   public:
    using Attribute = std::pair<std::string_view, std::string>;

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
    // Closes every element still open and hands over the text.
    std::string Finish();

    // Escapes text for an attribute value or character data: the five XML
    // specials become entities, characters that XML forbids become '?', and
    // bytes that are not valid UTF-8 are taken as Latin-1 and written as
    // character references.
    static std::string Escape(std::string_view text);
    // A number in short form: at most two decimals, no trailing zeros.
    static std::string Number(double value);

   private:
    void WriteAttributes(std::initializer_list<Attribute> attributes);

    std::string out_;
    std::vector<std::string> open_;
};
