// A deflate decoder that keeps only its place: the Huffman codes of each block are read and
// decoded in full (a block's end is known only by reaching its end-of-block code), but no byte
// is produced, no distance checked against a window, so walking a stream costs a small part of
// inflating it, most of all where long matches stand for many bytes.
#include "deflate_end.h"

#include <cstring>

namespace sdf {

namespace {

constexpr int kMostCodeBits = 15;
constexpr int kLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kEndOfBlock = 256;

struct BitReader {
    const uint8_t *data;
    std::size_t size;
    std::size_t position; // in bits
};

// The next bits near the end of the data, zeros past it.
uint64_t peekLastBits(const BitReader &reader) {
    const std::size_t byte = reader.position >> 3U;
    uint64_t value = 0;
    for (std::size_t i = 0; byte + i < reader.size; ++i) {
        value |= static_cast<uint64_t>(reader.data[byte + i]) << (8 * i);
    }
    return value >> (reader.position & 7U);
}

// The next 57 bits at least, the first in the lowest bit.
inline uint64_t peekBits(const BitReader &reader) {
    const std::size_t byte = reader.position >> 3U;
    if (byte + 8 > reader.size) {
        return peekLastBits(reader);
    }
    uint64_t value = 0;
    std::memcpy(&value, reader.data + byte, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value >> (reader.position & 7U);
}

bool pastEnd(const BitReader &reader) {
    return reader.position > reader.size * 8;
}

uint32_t takeBits(BitReader &reader, int count) {
    const auto value = static_cast<uint32_t>(peekBits(reader) & ((uint64_t{1} << count) - 1));
    reader.position += static_cast<std::size_t>(count);
    return value;
}

// A canonical Huffman code: a table indexed by the next kTableBits bits of the stream, whose
// entry is the symbol times 16 plus its code's length, 0 where the code is longer (or none
// begins with those bits); the longer codes are decoded bit by bit from the count of codes of
// each length and the symbols in code order.
constexpr int kTableBits = 10;

struct HuffmanTable {
    uint16_t entries[1U << kTableBits];
    uint16_t perLength[kMostCodeBits + 1];
    uint16_t symbols[kLengthSymbols + 2];
};

// False for lengths that over-subscribe the code; an incomplete code is kept, its missing
// codes left at 0.
bool buildTable(const uint8_t *lengths, int count, HuffmanTable &table) {
    uint16_t *perLength = table.perLength;
    std::memset(perLength, 0, sizeof table.perLength);
    for (int s = 0; s < count; ++s) {
        ++perLength[lengths[s]];
    }
    perLength[0] = 0;
    int left = 1;
    for (int length = 1; length <= kMostCodeBits; ++length) {
        left = left * 2 - perLength[length];
        if (left < 0) {
            return false;
        }
    }
    uint16_t offsets[kMostCodeBits + 2] = {};
    for (int length = 1; length <= kMostCodeBits; ++length) {
        offsets[length + 1] = static_cast<uint16_t>(offsets[length] + perLength[length]);
    }
    for (int s = 0; s < count; ++s) {
        if (lengths[s] != 0) {
            table.symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
        }
    }
    std::memset(table.entries, 0, sizeof table.entries);
    uint32_t code = 0;
    int index = 0;
    for (uint32_t length = 1; length <= kTableBits; ++length) {
        for (int k = 0; k < perLength[length]; ++k, ++code) {
            uint32_t reversed = 0;
            for (uint32_t b = 0; b < length; ++b) {
                reversed |= ((code >> b) & 1U) << (length - 1 - b);
            }
            const auto entry =
                static_cast<uint16_t>(static_cast<uint32_t>(table.symbols[index++]) << 4U | length);
            for (uint32_t at = reversed; at < (1U << kTableBits); at += 1U << length) {
                table.entries[at] = entry;
            }
        }
        code <<= 1U;
    }
    return true;
}

// A code longer than the table's bits, or none: the symbol, or -1.
int decodeLongSymbol(BitReader &reader, const HuffmanTable &table) {
    const uint64_t ahead = peekBits(reader);
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMostCodeBits; ++length) {
        code |= static_cast<int>((ahead >> static_cast<uint32_t>(length - 1)) & 1U);
        const int count = table.perLength[length];
        if (code - count < first) {
            reader.position += static_cast<std::size_t>(length);
            return table.symbols[index + code - first];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// The next symbol, or -1 where no code begins.
inline int decodeSymbol(BitReader &reader, const HuffmanTable &table) {
    const uint16_t entry = table.entries[peekBits(reader) & ((1U << kTableBits) - 1)];
    if (entry == 0) {
        return decodeLongSymbol(reader, table);
    }
    reader.position += entry & 15U;
    return entry >> 4U;
}

// For every value of the next kRunBits bits, the bits taken by the literals whose whole codes
// lie in them, one after another; 0 where the first code there is not a literal's or is longer.
// A literal is skipped without being known, so a run of them takes one look-up.
constexpr int kRunBits = 12;

struct BlockCodes {
    HuffmanTable lengths;
    HuffmanTable distances;
    uint8_t literalRuns[1U << kRunBits];
};

// The literal runs of the block's length code. Past the bits of i the index is filled with
// zeros; a code found whose length fits in the bits of i is still the code those bits begin
// with, since no code is the prefix of another.
void buildLiteralRuns(BlockCodes &codes) {
    for (uint32_t i = 0; i < (1U << kRunBits); ++i) {
        uint32_t used = 0;
        for (;;) {
            const uint16_t entry = codes.lengths.entries[(i >> used) & ((1U << kTableBits) - 1)];
            const uint32_t bitsOfCode = entry & 15U;
            if (entry == 0 || (entry >> 4U) >= kEndOfBlock || used + bitsOfCode > kRunBits) {
                break;
            }
            used += bitsOfCode;
        }
        codes.literalRuns[i] = static_cast<uint8_t>(used);
    }
}

void fixedCodes(BlockCodes &codes) {
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    buildTable(lengths, 288, codes.lengths);
    uint8_t distances[kDistanceSymbols];
    std::memset(distances, 5, sizeof distances);
    buildTable(distances, kDistanceSymbols, codes.distances);
}

bool dynamicCodes(BitReader &reader, BlockCodes &codes) {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int lengthCount = static_cast<int>(takeBits(reader, 5)) + 257;
    const int distanceCount = static_cast<int>(takeBits(reader, 5)) + 1;
    const int codeLengthCount = static_cast<int>(takeBits(reader, 4)) + 4;
    if (lengthCount > kLengthSymbols || distanceCount > kDistanceSymbols) {
        return false;
    }
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
        codeLengths[kOrder[i]] = static_cast<uint8_t>(takeBits(reader, 3));
    }
    HuffmanTable &codeLengthCode = codes.distances; // free until the distances are read
    if (!buildTable(codeLengths, 19, codeLengthCode)) {
        return false;
    }
    uint8_t lengths[kLengthSymbols + kDistanceSymbols] = {};
    const int total = lengthCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = decodeSymbol(reader, codeLengthCode);
        if (symbol < 0 || pastEnd(reader)) {
            return false;
        }
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (i == 0) {
                return false;
            }
            repeated = lengths[i - 1];
            times = 3 + static_cast<int>(takeBits(reader, 2));
        } else if (symbol == 17) {
            times = 3 + static_cast<int>(takeBits(reader, 3));
        } else {
            times = 11 + static_cast<int>(takeBits(reader, 7));
        }
        if (i + times > total) {
            return false;
        }
        std::memset(lengths + i, repeated, static_cast<std::size_t>(times));
        i += times;
    }
    return lengths[kEndOfBlock] != 0 && buildTable(lengths, lengthCount, codes.lengths) &&
           buildTable(lengths + lengthCount, distanceCount, codes.distances);
}

// Decodes one symbol's codes in full, with its extra bits: false where no code begins or the
// symbol is not one the block may hold; end is set at the end-of-block code.
bool skipSymbol(BitReader &reader, const BlockCodes &codes, bool &end) {
    const int symbol = decodeSymbol(reader, codes.lengths);
    if (symbol < 0 || pastEnd(reader)) {
        return false;
    }
    if (symbol <= kEndOfBlock) {
        end = symbol == kEndOfBlock;
        return true;
    }
    const int length = symbol - 257;
    if (length >= 29) {
        return false;
    }
    reader.position += static_cast<std::size_t>(length < 8 || length == 28 ? 0 : (length - 4) / 4);
    const int distance = decodeSymbol(reader, codes.distances);
    if (distance < 0 || distance >= kDistanceSymbols) {
        return false;
    }
    reader.position += static_cast<std::size_t>(distance < 4 ? 0 : (distance - 2) / 2);
    return true;
}

// The bits a symbol with its extra bits and its distance's takes at most: a 15-bit length
// code, 5 extra bits, a 15-bit distance code and 13 extra bits.
constexpr std::size_t kMostSymbolBits = 48;

// Decodes the block's symbols up to its end-of-block code. Far from the end of the data the
// bits are loaded once for several symbols (peekBits gives 57 at least), as many literals as
// the table decodes whole from them, or a length and its distance, with no check of the end:
// nothing read there can pass it. Longer codes and the last bytes take the checked step.
bool skipCodedData(BitReader &reader, const BlockCodes &codes) {
    const std::size_t checkedFrom = reader.size > 16 ? (reader.size - 16) * 8 : 0;
    const uint16_t *lengths = codes.lengths.entries;
    const uint16_t *distances = codes.distances.entries;
    constexpr uint64_t kTableMask = (uint64_t{1} << kTableBits) - 1;
    constexpr uint64_t kRunMask = (uint64_t{1} << kRunBits) - 1;
    // The place is kept in a local while the loaded bits are walked, so that it stays in a
    // register rather than going through the reader at every step.
    std::size_t position = reader.position;
    for (;;) {
        if (position < checkedFrom) {
            uint64_t bits = 0;
            std::memcpy(&bits, reader.data + (position >> 3U), 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            bits = __builtin_bswap64(bits);
#endif
            bits >>= position & 7U;
            std::size_t used = 0;
            // Runs of literals while the loaded bits hold a whole run's bits.
            while (used + kRunBits <= 57) {
                const unsigned run = codes.literalRuns[bits & kRunMask];
                if (run == 0) {
                    break;
                }
                used += run;
                bits >>= run;
            }
            position += used;
            const uint16_t entry = lengths[bits & kTableMask];
            if (entry != 0 && used + kMostSymbolBits <= 57) {
                const unsigned symbol = entry >> 4U;
                if (symbol == kEndOfBlock) {
                    reader.position = position + (entry & 15U);
                    return true;
                }
                if (symbol > kEndOfBlock && symbol - 257 < 29) {
                    const unsigned length = symbol - 257;
                    const unsigned extra = length < 8 || length == 28 ? 0 : (length - 4) / 4;
                    bits >>= (entry & 15U) + extra;
                    const uint16_t far = distances[bits & kTableMask];
                    if (far != 0 && (far >> 4U) < kDistanceSymbols) {
                        const unsigned distance = far >> 4U;
                        position += (entry & 15U) + extra + (far & 15U) +
                                    (distance < 4 ? 0 : (distance - 2) / 2);
                        continue;
                    }
                }
            }
            if (used != 0) {
                continue;
            }
        }
        reader.position = position;
        bool end = false;
        if (!skipSymbol(reader, codes, end)) {
            return false;
        }
        if (end) {
            return true;
        }
        position = reader.position;
    }
}

bool skipStoredData(BitReader &reader) {
    reader.position = (reader.position + 7) & ~std::size_t{7};
    const uint32_t length = takeBits(reader, 16);
    const uint32_t complement = takeBits(reader, 16);
    if (length != (~complement & 0xFFFFU)) {
        return false;
    }
    reader.position += std::size_t{length} * 8;
    return true;
}

} // namespace

bool findDeflateEnd(const uint8_t *data, std::size_t size, DeflateEnd &end) {
    BitReader reader = {data, size, 0};
    BlockCodes codes;
    for (;;) {
        const std::size_t start = reader.position;
        const bool final = takeBits(reader, 1) != 0;
        const uint32_t type = takeBits(reader, 2);
        bool walked = false;
        if (type == 0) {
            walked = skipStoredData(reader);
        } else if (type == 1) {
            fixedCodes(codes);
            buildLiteralRuns(codes);
            walked = skipCodedData(reader, codes);
        } else if (type == 2) {
            walked = dynamicCodes(reader, codes) && (buildLiteralRuns(codes), true) &&
                     skipCodedData(reader, codes);
        }
        if (!walked || pastEnd(reader)) {
            return false;
        }
        if (final) {
            end = {start, reader.position};
            return true;
        }
    }
}

std::size_t makeJoinable(uint8_t *data, std::size_t size) {
    DeflateEnd end = {};
    if (!findDeflateEnd(data, size, end)) {
        return 0;
    }
    data[end.finalBlockBit >> 3U] &= static_cast<uint8_t>(~(1U << (end.finalBlockBit & 7U)));
    // The empty stored block: three bits of header (not final, type 0), zeros up to the next
    // byte, then its length 0 and the length's complement.
    const std::size_t headerEnd = end.endBit + 3;
    const std::size_t aligned = (headerEnd + 7) >> 3U;
    if ((end.endBit & 7U) != 0) {
        data[end.endBit >> 3U] &= static_cast<uint8_t>((1U << (end.endBit & 7U)) - 1);
    }
    for (std::size_t at = (end.endBit + 7) >> 3U; at < aligned; ++at) {
        data[at] = 0;
    }
    const uint8_t storedLength[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(data + aligned, storedLength, sizeof storedLength);
    return aligned + sizeof storedLength;
}

} // namespace sdf
