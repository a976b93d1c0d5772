#include "mapfile/map_tokenizer.h"

#include "foundation/excerpt.h"
#include "mapfile/map_line.h"

MapTokenizer::MapTokenizer(std::string_view text) : text_(MapLine::WithoutByteOrderMark(text)) {}

bool MapTokenizer::Next(Token& token, std::string* error) {
    SkipBlanksAndComments();
    token.text = {};
    token.line = line_;
    if (at_ >= text_.size()) {
        token.kind = Kind::End;
        return true;
    }
    const char c = text_[at_];
    Kind single = Kind::End;
    switch (c) {
        case '{':
            single = Kind::OpenBrace;
            break;
        case '}':
            single = Kind::CloseBrace;
            break;
        case '(':
            single = Kind::OpenParen;
            break;
        case ')':
            single = Kind::CloseParen;
            break;
        case '[':
            single = Kind::OpenBracket;
            break;
        case ']':
            single = Kind::CloseBracket;
            break;
        default:
            break;
    }
    if (single != Kind::End) {
        token.kind = single;
        token.text = text_.substr(at_++, 1);
        return true;
    }
    if (c == '"') {
        const std::size_t start = ++at_;
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n' && text_[at_] != '\r')
            ++at_;
        if (at_ >= text_.size() || text_[at_] != '"') {
            if (error) *error = std::to_string(line_) + ": string not closed on its line";
            return false;
        }
        token.kind = Kind::String;
        token.text = text_.substr(start, at_ - start);
        ++at_;
        return true;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !EndsWord(text_[at_])) {
        // A comment ends a word too: "t//x" is the word t.
        if (text_[at_] == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') break;
        ++at_;
    }
    token.kind = Kind::Word;
    token.text = text_.substr(start, at_ - start);
    return true;
}

void MapTokenizer::SkipBlanksAndComments() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n'))) {
            ++line_;  // LF, CR LF and a CR on its own each end a line
            ++at_;
        } else if (IsBlank(c)) {
            ++at_;
        } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
            while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        } else {
            break;
        }
    }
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
