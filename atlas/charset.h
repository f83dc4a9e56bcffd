// The code points an atlas is asked for: the named sets, UTF-8 text, and charset files in the
// common syntax (decimal, 0x hex and 'c' literal code points, "strings", inclusive ranges
// [A, B], separated by commas or white space).
#pragma once

#include "error_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

/// One past the largest code point.
constexpr uint32_t kCodePointLimit = 0x110000;

/// A set of code points: a flag for each, 0 to kCodePointLimit - 1.
struct Charset {
    std::vector<bool> has;
};

/// An empty set.
Charset emptyCharset();

/// Adds the named set ("ascii": U+0020 to U+007E; "latin1": those and U+00A0 to U+00FF); false
/// for another name.
bool addNamedSet(const char *name, Charset &set);

/// Adds the code points of UTF-8 text; a malformed sequence is the problem, with its byte.
bool addUtf8(const std::string &text, Charset &set, Error &problem);

/// Adds what a charset file's text lists. A mistake is the problem: "line L, column C: WHY",
/// L and C counted from 1, C in bytes.
bool addCharsetText(const std::string &text, Charset &set, Error &problem);

/// The code points of the set, ascending.
std::vector<uint32_t> codePointsOf(const Charset &set);

} // namespace sdf
