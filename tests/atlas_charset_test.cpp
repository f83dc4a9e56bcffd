// Charset files, UTF-8 text and the named sets: what each spelling adds, and where a mistake
// is reported.
#include "charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sdf;

namespace {

// Parses into a fresh set, so no case sees another's points. After a failure it still returns what
// the set then holds, and callers tell success from failure by good alone.
std::vector<uint32_t> parsed(const std::string &text, bool &good, std::string &why) {
    Charset set = emptyCharset();
    Error problem = {};
    good = addCharsetText(text, set, problem);
    // Copied into the caller's string because problem ends with this call.
    why = good ? "" : problem.text;
    return codePointsOf(set);
}

} // namespace

// Points are expected in ascending order and once each, whatever order the text gives: "0X4a
// 10\t13" yields 10, 13, 0x4A. Ranges include both ends, so [48,48] is one point, and text holding
// only separators succeeds with an empty set.
TEST(AtlasCharset, FilesListWhatTheySay) {
    const struct {
        const char *text;
        std::vector<uint32_t> points;
    } cases[] = {
        {"65", {65}},
        {"0x41, 0x42", {0x41, 0x42}},
        {"0X4a 10\t13", {10, 13, 0x4A}},
        {"'A' 'z'", {'A', 'z'}},
        {R"('\'' '\\' '"')", {'"', '\'', '\\'}},
        {"'\xC3\xA9'", {0xE9}},
        {"\"abc\"", {'a', 'b', 'c'}},
        {"\"a,b c\"", {' ', ',', 'a', 'b', 'c'}},
        {R"("\"\n")", {'\n', '"'}},
        {"[0x41, 0x44]", {0x41, 0x42, 0x43, 0x44}},
        {"[ 'a' , 'c' ]", {'a', 'b', 'c'}},
        {"[48,48]", {48}},
        {"[0x10FFFE, 0x10FFFF]", {0x10FFFE, 0x10FFFF}},
        {"66,,65,\n\n,", {65, 66}},
        {"", {}},
        {" \n\t, ", {}},
        {"\"\"", {}},
        {"0", {0}},
        {"0x20 \"\xE4\xB8\x80\" [0x30,0x31]", {0x20, 0x30, 0x31, 0x4E00}},
    };
    for (const auto &c : cases) {
        bool good = false;
        std::string why;
        EXPECT_EQ(parsed(c.text, good, why), c.points) << c.text;
        EXPECT_TRUE(good) << c.text << ": " << why;
    }
}

TEST(AtlasCharset, MistakesAreReportedWhereTheyAre) {
    const struct {
        const char *text;
        const char *where;
    } cases[] = {
        {"abc", "line 1, column 1: expected a code point"},
        {"65 x", "line 1, column 4: expected a code point"},
        {"65\n  0x", "line 2, column 5: 0x is not followed by hex digits"},
        {"0x110000", "line 1, column 1: beyond the last code point"},
        {"99999999999999999999", "line 1, column 1: beyond the last code point"},
        {"12ab", "line 1, column 3: not a number"},
        {"0x4G", "line 1, column 4: not a number"},
        {"65'A'", "line 1, column 3: expected a comma or white space"},
        {"''", "line 1, column 2: a literal holds one character"},
        {"'ab'", "line 1, column 3: expected ' to close the literal"},
        {"'a", "line 1, column 3: expected ' to close the literal"},
        {"'\\q'", "line 1, column 3: unknown escape"},
        {"\"abc", "line 1, column 5: the string is not closed"},
        {"\"ab\ncd\"", "line 1, column 4: the quote is not closed on its line"},
        {"[65]", "line 1, column 4: expected , between"},
        {"[65, 66", "line 1, column 8: expected ] to close the range"},
        {"\n[0x42, 0x41]", "line 2, column 8: the range ends before it starts"},
        {"[65, x]", "line 1, column 6: expected a code point"},
        {"'\xFF'", "line 1, column 2: not UTF-8"},
        {"\"\xED\xA0\x80\"", "line 1, column 2: not UTF-8"},
        {"\"\xC0\x80\"", "line 1, column 2: not UTF-8"},
        {"\"\xE4\xB8\"", "line 1, column 2: not UTF-8"},
        {"\"\xE0\x80\xAF\"", "line 1, column 2: not UTF-8"},
        {"\"\xF0\x80\x80\xAF\"", "line 1, column 2: not UTF-8"},
    };
    for (const auto &c : cases) {
        bool good = true;
        std::string why;
        parsed(c.text, good, why);
        EXPECT_FALSE(good) << c.text;
        // rfind from position 0 can match only at the start, so this is a prefix test and the
        // message may say more after it.
        EXPECT_EQ(why.rfind(c.where, 0), 0U) << c.text << " gave: " << why;
    }
}

TEST(AtlasCharset, NamedSetsAndUtf8) {
    Charset set = emptyCharset();
    EXPECT_TRUE(addNamedSet("ascii", set));
    std::vector<uint32_t> points = codePointsOf(set);
    ASSERT_EQ(points.size(), 95U);
    EXPECT_EQ(points.front(), 0x20U);
    EXPECT_EQ(points.back(), 0x7EU);
    // Added to the same set: 0x20 to 0x7E gives 95 points and 0xA0 to 0xFF another 96, so index 95
    // is the first point past ASCII.
    EXPECT_TRUE(addNamedSet("latin1", set));
    points = codePointsOf(set);
    ASSERT_EQ(points.size(), 95U + 96U);
    EXPECT_EQ(points[95], 0xA0U);
    EXPECT_EQ(points.back(), 0xFFU);
    EXPECT_FALSE(addNamedSet("greek", set));

    Charset text = emptyCharset();
    Error problem = {};
    // The literal is split because a hex escape takes every hex digit that follows, and \x80a
    // would be one escape. The second 'a' is a duplicate and must appear once in the result.
    EXPECT_TRUE(addUtf8("a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80"
                        "a",
                        text, problem));
    EXPECT_EQ(codePointsOf(text), (std::vector<uint32_t>{'a', 0xE9, 0x4E00, 0x1F600}));
    // In order: a byte UTF-8 never uses, a three-byte sequence cut short, a value past 0x10FFFF,
    // and an overlong form of 0x7F.
    for (const char *bad : {"a\xFF", "\xE4\xB8", "\xF4\x90\x80\x80", "\xC1\xBF"}) {
        EXPECT_FALSE(addUtf8(bad, text, problem)) << bad;
    }
    // The comma operator makes the call finish before problem.text is read. Bytes count from 1, so
    // the bad one after "ab" is byte 3.
    EXPECT_STREQ((addUtf8("ab\x80", text, problem), problem.text), "not UTF-8 at byte 3");
}
