#include "mapfile/map_tokenizer.h"

#include "foundation/excerpt.h"
#include "mapfile/map_line.h"

namespace {

// What each character is to the tokenizer, by table: one look-up a character.
enum : unsigned char {
    BLANK = 1,      // white space other than a line end
    LINE_END = 2,   // CR or LF
    ENDS_WORD = 4,  // white space, ( ) [ ] and the double quote
    SLASH = 8,      // may start a comment
};
struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses() {
        for (unsigned char c : {' ', '\t', '\v', '\f'}) of[c] = BLANK | ENDS_WORD;
        for (unsigned char c : {'\r', '\n'}) of[c] = LINE_END | ENDS_WORD;
        for (unsigned char c : {'(', ')', '[', ']', '"'}) of[c] = ENDS_WORD;
        of[static_cast<unsigned char>('/')] = SLASH;
    }
};
constexpr CharClasses CLASSES;

unsigned char ClassOf(char c) { return CLASSES.of[static_cast<unsigned char>(c)]; }

// The token kind of each character that is a token on its own, plus one; 0
// for every other character.
struct SingleKinds {
    unsigned char of[256] = {};
    constexpr SingleKinds() {
        using Kind = MapTokenizer::Kind;
        const struct {
            char c;
            Kind kind;
        } singles[] = {{'{', Kind::OpenBrace},   {'}', Kind::CloseBrace},
                       {'(', Kind::OpenParen},   {')', Kind::CloseParen},
                       {'[', Kind::OpenBracket}, {']', Kind::CloseBracket}};
        for (const auto& s : singles)
            of[static_cast<unsigned char>(s.c)] = static_cast<unsigned char>(static_cast<int>(s.kind) + 1);
    }
};
constexpr SingleKinds SINGLES;

}  // namespace

MapTokenizer::MapTokenizer(std::string_view text) : text_(MapLine::WithoutByteOrderMark(text)) {}

MapTokenizer::MapTokenizer(std::string_view part, int first_line) : text_(part), line_(first_line) {}

void MapTokenizer::SkipBlanksAndComments() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + at_;
    while (p != end) {
        const char c = *p;
        const unsigned char k = ClassOf(c);
        if (k & BLANK) {
            ++p;
        } else if (k & LINE_END) {
            // LF, CR LF and a CR on its own each end a line
            if (c == '\n' || p + 1 == end || p[1] != '\n') ++line_;
            ++p;
        } else if ((k & SLASH) && p + 1 != end && p[1] == '/') {
            while (p != end && !(ClassOf(*p) & LINE_END)) ++p;
        } else {
            break;
        }
    }
    at_ = static_cast<std::size_t>(p - begin);
}

void MapTokenizer::Next(Token& token) {
    // The scan works on pointers into the text; at_ follows at the end.
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + at_;
    // Most tokens follow one blank; anything else is skipped in full.
    if (p != end && ClassOf(*p) & BLANK) ++p;
    if (p != end && ClassOf(*p) & (BLANK | LINE_END | SLASH)) {
        at_ = static_cast<std::size_t>(p - begin);
        SkipBlanksAndComments();
        p = begin + at_;
    }
    token.line = line_;
    if (p == end) {
        at_ = text_.size();
        token.kind = Kind::End;
        token.text = {};
        return;
    }
    const char c = *p;
    const unsigned char single = SINGLES.of[static_cast<unsigned char>(c)];
    if (single != 0) {
        token.kind = static_cast<Kind>(single - 1);
        token.text = std::string_view(p, 1);
        at_ = static_cast<std::size_t>(p + 1 - begin);
        return;
    }
    if (c == '"') {
        const char* const start = ++p;
        while (p != end && *p != '"' && !(ClassOf(*p) & LINE_END)) ++p;
        at_ = static_cast<std::size_t>(p - begin);
        if (p == end || *p != '"') {
            token.kind = Kind::UnclosedString;
            token.text = {};
            return;
        }
        token.kind = Kind::String;
        token.text = std::string_view(start, static_cast<std::size_t>(p - start));
        ++at_;
        return;
    }
    const char* const start = p;
    for (; p != end; ++p) {
        const unsigned char k = ClassOf(*p);
        if (k & (ENDS_WORD | SLASH)) {
            if (k & ENDS_WORD) break;
            // A comment ends a word too: "t//x" is the word t.
            if (p + 1 != end && p[1] == '/') break;
        }
    }
    at_ = static_cast<std::size_t>(p - begin);
    token.kind = Kind::Word;
    token.text = std::string_view(start, static_cast<std::size_t>(p - start));
}

std::string MapTokenizer::Describe(const Token& t) {
    switch (t.kind) {
        case Kind::End:
            return "the end of the file";
        case Kind::String:
            return "\"" + Excerpt::Of(t.text) + "\"";
        default:
            return "'" + Excerpt::Of(t.text) + "'";
    }
}
