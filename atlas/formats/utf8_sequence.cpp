/*
 * Decodes and validates one UTF-8 sequence: the lead byte sets the length and the first bits, each
 * continuation byte adds six more, and the resulting code point is checked last. Callers must go
 * by the length, since a NUL byte also gives code point 0 but with length 1.
 */
#include "utf8_sequence.h"

namespace sdf {

Utf8Sequence utf8SequenceAt(const std::string &text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    uint32_t codepoint = 0;
    // C0 and C1 could lead only overlong forms, so two-byte sequences need no overlong check
    // below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codepoint = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codepoint = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codepoint = lead & 0x07U;
    } else {
        return {0, 0};
    }
    if (at + length > text.size()) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0U) != 0x80U) {
            return {0, 0};
        }
        // The bytes E2 82 AC build up 0x2, 0x82 and then 0x20AC.
        codepoint = (codepoint << 6U) | (byte(at + i) & 0x3FU);
    }
    const bool overlong =
        (length == 3 && codepoint < 0x800) || (length == 4 && codepoint < 0x10000);
    const bool surrogate = codepoint >= 0xD800 && codepoint <= 0xDFFF;
    if (overlong || surrogate || codepoint > 0x10FFFF) {
        return {0, 0};
    }
    return {codepoint, length};
}

} // namespace sdf
