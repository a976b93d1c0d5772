#pragma once
// Splits Quake map text into tokens: braces, parentheses, the brackets of
// Valve 220 texture axes, quoted strings and bare words, each with the line
// it starts on. White space and "//" comments (anywhere, to the end of their
// line) are skipped, and so is a UTF-8 byte-order mark at the start. A string
// not closed on its line is a token of its own kind (UnclosedString), which
// the reader refuses with its line; the tokenizer itself reports nothing.
//
// Tokens are views into the text, which must outlive them; the tokenizer
// allocates nothing.
#include <cstddef>
#include <string>
#include <string_view>

class MapTokenizer {
   public:
    enum class Kind {
        OpenBrace,
        CloseBrace,
        OpenParen,
        CloseParen,
        OpenBracket,
        CloseBracket,
        String,  // the text between double quotes, without them
        Word,
        UnclosedString,  // a double quote with no other on its line; text empty
        End
    };

    struct Token {
        Kind kind = Kind::End;
        std::string_view text;
        int line = 0;
    };

    explicit MapTokenizer(std::string_view text);
    // A part of a text that starts at a line's start: its first line is
    // numbered first_line, and a byte-order mark is not looked for.
    MapTokenizer(std::string_view part, int first_line);
    virtual ~MapTokenizer() = default;

    // Reads the next token (End once the text is used up).
    void Next(Token& token);

    // A token as a message names it: 'x', "text" or the end of the file.
    static std::string Describe(const Token& token);
    // The characters that end a bare word.
    static bool IsBlank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    static bool EndsWord(char c) {
        return IsBlank(c) || c == '(' || c == ')' || c == '[' || c == ']' || c == '"';
    }

   private:
    void SkipBlanksAndComments();

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};
