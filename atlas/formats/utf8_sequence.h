// Reading UTF-8 one sequence at a time: the charset's and the preview's texts, the page names
// the description formats check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdf {

/// A sequence's code point and its length in bytes; length 0 where it is not valid UTF-8.
struct Utf8Sequence {
    uint32_t codepoint;
    std::size_t length;
};

/// The UTF-8 sequence at text[at] (at < text.size()). Invalid: a byte that cannot lead one, a
/// sequence cut short or with a byte that does not continue it, an overlong form, a surrogate,
/// a code point past U+10FFFF.
Utf8Sequence utf8SequenceAt(const std::string &text, std::size_t at);

} // namespace sdf
