#pragma once
// Map text one line at a time, for readers that copy a map line by line (the
// client's prefab reader): where lines end, what kind a trimmed line is by its
// first character, the key and value of a key/value line, the numbers and the
// tail of a plane line and of an origin value.
//
// Nothing here allocates; every result is a view into the line given, or a
// position in it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class MapLine {
   public:
    enum class Kind {
        Other,       // anything else: comments, blank lines, unknown text
        OpenBrace,   // first character "{"
        CloseBrace,  // first character "}"
        KeyValue,    // first character a double quote
        Plane,       // first character "("
    };

    // Where the key and the value of a key/value line ("key" "value") lie.
    struct KeyValue {
        std::size_t key_begin = 0, key_end = 0, value_begin = 0, value_end = 0;
        std::string_view Key(std::string_view line) const {
            return line.substr(key_begin, key_end - key_begin);
        }
        std::string_view Value(std::string_view line) const {
            return line.substr(value_begin, value_end - value_begin);
        }
    };

    // A coordinate as read: an integer when the text held only digits (at
    // most MAX_INTEGER_DIGITS of them), so that integers are moved and written
    // exactly; otherwise a decimal number.
    struct Number {
        enum class Status {
            Ok,
            NoDigits,   // reads as 0
            NotFinite,  // nan, inf, or beyond the range of a double (1e400); reads as 0
        };
        Status status = Status::NoDigits;
        // Other characters follow the number in its part ("0x100", "12abc").
        bool trailing = false;
        bool integral = true;
        std::int64_t whole = 0;
        double real = 0.0;

        double Value() const { return integral ? static_cast<double>(whole) : real; }
    };

    // The parts of a plane line: up to nine numbers (at blanks, "(" and ")"),
    // then the tail: from past the ")" that follows the ninth number (and any
    // ")" after it) to the next ")" or the end of the line; empty when no ")"
    // follows the ninth number.
    struct Plane {
        std::string_view numbers[9];
        std::size_t count = 0;
        std::size_t tail_begin = 0, tail_end = 0;
        std::string_view Tail(std::string_view line) const {
            return line.substr(tail_begin, tail_end - tail_begin);
        }
    };

    static constexpr std::size_t MAX_INTEGER_DIGITS = 15;

    // The first c in [from, to), or to.
    static const char* Find(const char* from, const char* to, char c) {
        const void* found = from < to ? std::memchr(from, c, static_cast<std::size_t>(to - from))
                                      : nullptr;
        return found ? static_cast<const char*>(found) : to;
    }

    virtual ~MapLine() = default;

    // The white space trimming removes: blank, tab, CR, LF, vertical tab, form feed.
    static bool IsTrimmed(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    static std::string_view Trim(std::string_view line);
    // The text without a UTF-8 byte-order mark at its start.
    static std::string_view WithoutByteOrderMark(std::string_view text);

    // Calls each(line) for every line of text, without its line end: LF, CR LF
    // and a CR on its own each end a line; a byte-order mark at the start is
    // skipped. A last line without a line end counts; an empty text has none.
    template <typename Each>
    static void ForEachLine(std::string_view text, Each&& each) {
        text = WithoutByteOrderMark(text);
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        // The next CR and the next LF, looked up with memchr as the text is passed.
        const char* cr = Find(begin, end, '\r');
        const char* lf = Find(begin, end, '\n');
        const char* start = begin;
        while (cr != end || lf != end) {
            const char* stop = cr < lf ? cr : lf;
            each(std::string_view(start, static_cast<std::size_t>(stop - start)));
            start = stop + (stop == cr && stop + 1 == lf ? 2 : 1);
            if (cr < start) cr = Find(start, end, '\r');
            if (lf < start) lf = Find(start, end, '\n');
        }
        if (start < end) each(std::string_view(start, static_cast<std::size_t>(end - start)));
    }

    // The kind of a trimmed line; a line whose first character is a double
    // quote is a KeyValue only when SplitKeyValue takes it apart.
    static Kind Classify(std::string_view trimmed);

    // Takes "key" "value" apart (blanks or tabs between them); false when the
    // line is not one.
    static bool SplitKeyValue(std::string_view line, KeyValue& kv);

    // Splits a plane line into its numbers and its tail.
    static void SplitPlane(std::string_view line, Plane& plane);
    // Splits an origin value at blanks and tabs into at most three parts;
    // returns how many there were.
    static std::size_t SplitOrigin(std::string_view value, std::string_view parts[3]);

    // Reads a part as a number: optional white space, an optional sign,
    // digits with an optional fraction and exponent; reading stops at the
    // first other character.
    static Number ReadNumber(std::string_view part);
};
