/*
 * Parses text into the flags of a Charset. A charset file's text is read through one Cursor passed
 * by reference from parser to parser: the main loop picks a parser by an item's first character,
 * and the parser leaves the cursor just past what it read. Plain UTF-8 text and named sets skip
 * the cursor and set flags directly. The first mistake ends the reading with false and a filled
 * Error, and flags set before it stay set.
 */
#include "charset.h"

#include "utf8_sequence.h"

#include <cctype>

namespace sdf {

namespace {

// A cursor over the text of a charset file, with the line and column of its place.
struct Cursor {
    const std::string &text;
    size_t at;
    int32_t line;
    // Offset of the current line's first byte; with at 12 and lineStart 10 the reported column is
    // 3. Whatever moves past a newline must update it together with line.
    size_t lineStart;
};

bool atEnd(const Cursor &c) {
    return c.at >= c.text.size();
}

// Gives '\0' at the end so that callers can compare without a bounds check; a real NUL byte looks
// the same, so atEnd decides where the end matters.
char peek(const Cursor &c) {
    return atEnd(c) ? '\0' : c.text[c.at];
}

bool refuse(const Cursor &c, Error &problem, const char *why) {
    return fail(problem, "line %d, column %zu: %s", c.line, c.at - c.lineStart + 1, why);
}

// Skips the separators between items: white space and commas.
void skipSeparators(Cursor &c) {
    while (!atEnd(c)) {
        const char ch = peek(c);
        if (ch == '\n') {
            ++c.line;
            // The cursor is still on the newline here, so the next line starts one byte further.
            c.lineStart = c.at + 1;
        } else if (ch != ',' && std::isspace(static_cast<unsigned char>(ch)) == 0) {
            return;
        }
        ++c.at;
    }
}

// Unlike skipSeparators this stops at a comma, which rangeAt has to see and demand itself.
void skipSpace(Cursor &c) {
    while (!atEnd(c) && std::isspace(static_cast<unsigned char>(peek(c))) != 0) {
        if (peek(c) == '\n') {
            ++c.line;
            c.lineStart = c.at + 1;
        }
        ++c.at;
    }
}

// Decodes one UTF-8 sequence at text[at], moving at past it; false for a malformed one.
bool decodeUtf8(const std::string &text, size_t &at, uint32_t &codePoint) {
    const Utf8Sequence sequence = utf8SequenceAt(text, at);
    // The limit keeps codePoint a valid index into the set's flags. On failure at is not moved, so
    // errors point at the start of the bad sequence.
    if (sequence.length == 0 || sequence.codepoint >= kCodePointLimit) {
        return false;
    }
    codePoint = sequence.codepoint;
    at += sequence.length;
    return true;
}

// One character of a quoted literal, with the escapes \\, \', \" and \n.
bool quotedCharacter(Cursor &c, uint32_t &codePoint, Error &problem) {
    if (peek(c) == '\\') {
        ++c.at;
        // At the end of the text peek gives '\0', which is refused as an unknown escape.
        const char escaped = peek(c);
        if (escaped != '\\' && escaped != '\'' && escaped != '"' && escaped != 'n') {
            return refuse(c, problem, R"(unknown escape: only \\, \', \" and \n)");
        }
        codePoint = escaped == 'n' ? '\n' : static_cast<uint32_t>(escaped);
        ++c.at;
        return true;
    }
    // Quotes never span lines, so the quoted parsers need not keep line and lineStart up to date.
    if (peek(c) == '\n') {
        return refuse(c, problem, "the quote is not closed on its line");
    }
    if (!decodeUtf8(c.text, c.at, codePoint)) {
        return refuse(c, problem, "not UTF-8");
    }
    return true;
}

// A code point: decimal, 0x hex, or a 'c' literal.
bool codePointAt(Cursor &c, uint32_t &codePoint, Error &problem) {
    if (peek(c) == '\'') {
        ++c.at;
        // A bare ' right after the opening one counts as an empty literal; the apostrophe itself
        // has to be written '\''.
        if (atEnd(c) || peek(c) == '\'') {
            return refuse(c, problem, "a literal holds one character: '' is empty");
        }
        if (!quotedCharacter(c, codePoint, problem)) {
            return false;
        }
        if (peek(c) != '\'') {
            return refuse(c, problem, "expected ' to close the literal (one character)");
        }
        ++c.at;
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(peek(c))) == 0) {
        return refuse(c, problem,
                      "expected a code point (decimal, 0x hex or 'c'), a \"string\" or [A, B]");
    }
    const bool hex = peek(c) == '0' && c.at + 1 < c.text.size() &&
                     (c.text[c.at + 1] == 'x' || c.text[c.at + 1] == 'X');
    // Kept so that a number that is too large is reported at its first digit, not after its last.
    const Cursor start = c;
    if (hex) {
        c.at += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (!atEnd(c)) {
        const auto ch = static_cast<unsigned char>(peek(c));
        int digit = -1;
        if (std::isdigit(ch) != 0) {
            digit = ch - '0';
        } else if (hex && std::isxdigit(ch) != 0) {
            digit = std::tolower(ch) - 'a' + 10;
        } else {
            break;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Clamping at each digit stops long numbers from overflowing: 99999999 becomes 1114112 at
        // its seventh digit, and again at its eighth. Once at the limit the value can't fall below
        // it, so the check after the loop still refuses it.
        value = value > kCodePointLimit ? kCodePointLimit : value;
        ++digits;
        ++c.at;
    }
    // Only reachable after 0x, as a decimal number has its first digit checked above.
    if (digits == 0) {
        return refuse(c, problem, "0x is not followed by hex digits");
    }
    // Refuses 1F, for one, which would otherwise be read as 1 with an F left over.
    if (!atEnd(c) && std::isalnum(static_cast<unsigned char>(peek(c))) != 0) {
        return refuse(c, problem, "not a number: a letter or digit follows it");
    }
    if (value >= kCodePointLimit) {
        return refuse(start, problem, "beyond the last code point, 0x10FFFF");
    }
    codePoint = static_cast<uint32_t>(value);
    return true;
}

// Expects the cursor on the '['. Either end may take any form codePointAt reads, as in ['a',
// 0x7A], and no flag is set until the whole range has been read and checked.
bool rangeAt(Cursor &c, Charset &set, Error &problem) {
    ++c.at;
    skipSpace(c);
    uint32_t first = 0;
    uint32_t last = 0;
    if (!codePointAt(c, first, problem)) {
        return false;
    }
    skipSpace(c);
    if (peek(c) != ',') {
        return refuse(c, problem, "expected , between the range's ends: [A, B]");
    }
    ++c.at;
    skipSpace(c);
    const Cursor second = c;
    if (!codePointAt(c, last, problem)) {
        return false;
    }
    skipSpace(c);
    if (peek(c) != ']') {
        return refuse(c, problem, "expected ] to close the range");
    }
    if (last < first) {
        return refuse(second, problem, "the range ends before it starts");
    }
    ++c.at;
    // last is at most 0x10FFFF, so p can't wrap round and the loop ends.
    for (uint32_t p = first; p <= last; ++p) {
        set.has[p] = true;
    }
    return true;
}

// Expects the cursor on the opening quote. An empty string is accepted and adds nothing.
bool stringAt(Cursor &c, Charset &set, Error &problem) {
    ++c.at;
    while (peek(c) != '"') {
        if (atEnd(c)) {
            return refuse(c, problem, "the string is not closed");
        }
        uint32_t codePoint = 0;
        if (!quotedCharacter(c, codePoint, problem)) {
            return false;
        }
        set.has[codePoint] = true;
    }
    ++c.at;
    return true;
}

} // namespace

Charset emptyCharset() {
    // Allocates every flag up front, because the functions that add code points index without
    // growing the vector.
    return {std::vector<bool>(kCodePointLimit, false)};
}

bool addNamedSet(const char *name, Charset &set) {
    const std::string n = name;
    if (n != "ascii" && n != "latin1") {
        return false;
    }
    for (uint32_t p = 0x20; p <= 0x7E; ++p) {
        set.has[p] = true;
    }
    if (n == "latin1") {
        for (uint32_t p = 0xA0; p <= 0xFF; ++p) {
            set.has[p] = true;
        }
    }
    return true;
}

// Every character counts, line breaks and spaces included.
bool addUtf8(const std::string &text, Charset &set, Error &problem) {
    size_t at = 0;
    while (at < text.size()) {
        uint32_t codePoint = 0;
        const size_t start = at;
        if (!decodeUtf8(text, at, codePoint)) {
            return fail(problem, "not UTF-8 at byte %zu", start + 1);
        }
        set.has[codePoint] = true;
    }
    return true;
}

bool addCharsetText(const std::string &text, Charset &set, Error &problem) {
    Cursor c = {text, 0, 1, 0};
    // Separators are skipped before the end is tested, so text that is empty or holds only commas
    // and white space succeeds and adds nothing.
    for (skipSeparators(c); !atEnd(c); skipSeparators(c)) {
        bool good = false;
        uint32_t codePoint = 0;
        if (peek(c) == '[') {
            good = rangeAt(c, set, problem);
        } else if (peek(c) == '"') {
            good = stringAt(c, set, problem);
        } else if (codePointAt(c, codePoint, problem)) {
            set.has[codePoint] = true;
            good = true;
        }
        if (!good) {
            return false;
        }
        // Items may not touch: 'a''b' is refused, while 'a','b' passes.
        if (!atEnd(c) && peek(c) != ',' && std::isspace(static_cast<unsigned char>(peek(c))) == 0) {
            return refuse(c, problem, "expected a comma or white space after it");
        }
    }
    return true;
}

std::vector<uint32_t> codePointsOf(const Charset &set) {
    std::vector<uint32_t> points;
    // Walking the flags in order gives ascending output without duplicates, at the cost of a pass
    // over all 1,114,112 of them.
    for (uint32_t p = 0; p < kCodePointLimit; ++p) {
        if (set.has[p]) {
            points.push_back(p);
        }
    }
    return points;
}

} // namespace sdf
