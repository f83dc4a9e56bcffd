// Where a raw deflate stream's final block begins and where the stream ends, to the bit, so that
// complete streams compressed apart can be joined into one: the final block's BFINAL bit is
// cleared and an empty stored block brings the end to a byte boundary, as a sync flush would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdf {

/// The bit positions, counted from the first byte's lowest bit as deflate orders them, of the
/// final block's BFINAL bit and of the first bit after its end-of-block code.
struct DeflateEnd {
    std::size_t finalBlockBit;
    std::size_t endBit;
};

/// Walks the blocks of the raw deflate stream in data, decoding its codes without producing
/// the bytes they stand for; false when it is not a complete stream (a code that is not valid,
/// or the data ending before the final block does).
bool findDeflateEnd(const uint8_t *data, std::size_t size, DeflateEnd &end);

/// Makes the complete stream in data (of size bytes, with room for kJoinRoom more) one that a
/// following stream continues: clears its BFINAL bit and ends it with an empty stored block.
/// Returns the new size, or 0 when data is not a complete stream.
constexpr std::size_t kJoinRoom = 5;
std::size_t makeJoinable(uint8_t *data, std::size_t size);

} // namespace sdf
