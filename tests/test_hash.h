// A 32-bit integer hash for the tests' generated images: every bit of the value moves the
// result, so consecutive indices give unrelated samples without a random generator's state.
#pragma once

#include <cstdint>

namespace sdf {

inline uint32_t mix(uint32_t value) {
    value ^= value >> 16U;
    value *= 0x7FEB352DU;
    value ^= value >> 15U;
    value *= 0x846CA68BU;
    return value ^ (value >> 16U);
}

} // namespace sdf
