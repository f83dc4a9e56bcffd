// Finding a complete raw deflate stream's final block and end, checked by what zlib's inflate
// makes of the joined streams: streams from libdeflate at every level and from zlib with every
// kind of block (stored, fixed and dynamic codes, long codes), made joinable and followed by
// another stream, must inflate to the two inputs one after the other.
#define ZLIB_CONST
#include "deflate_end.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace sdf;

namespace {

uint32_t nextRandom(uint32_t &state) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    return state;
}

// Inputs that give each kind of block: incompressible bytes (stored), a few bytes (fixed
// codes), text-like runs and skewed bytes (dynamic codes, some of them long), nothing at all.
std::vector<std::vector<uint8_t>> sampleInputs() {
    std::vector<std::vector<uint8_t>> inputs;
    uint32_t state = 12345;
    std::vector<uint8_t> random(70000);
    for (uint8_t &b : random) {
        b = static_cast<uint8_t>(nextRandom(state));
    }
    inputs.push_back(random);
    inputs.push_back({'a', 'b', 'c'});
    inputs.emplace_back();
    std::vector<uint8_t> skewed(300000);
    for (uint8_t &b : skewed) {
        // Geometric byte frequencies: codes from 1 bit to the longest deflate allows.
        const uint32_t r = nextRandom(state);
        b = static_cast<uint8_t>(r == 0 ? 0 : __builtin_ctz(r) * 7 % 251);
    }
    inputs.push_back(skewed);
    std::vector<uint8_t> runs(200000);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i] = static_cast<uint8_t>((i / 1000) % 7 == 0 ? nextRandom(state) % 4 : i % 97);
    }
    inputs.push_back(runs);
    return inputs;
}

struct Stream {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Stream> compressEveryWay(const std::vector<uint8_t> &input) {
    std::vector<Stream> streams;
    for (int level = 0; level <= 12; ++level) {
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
        if (compressor == nullptr) {
            continue;
        }
        std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, input.size()));
        out.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(),
                                               out.size()));
        libdeflate_free_compressor(compressor);
        streams.push_back({"libdeflate " + std::to_string(level), out});
    }
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
    for (const int level : {0, 1, 9}) {
        for (const int strategy : strategies) {
            z_stream z = {};
            deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
            std::vector<uint8_t> out(deflateBound(&z, input.size()) + 16);
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(input.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            out.resize(z.total_out);
            deflateEnd(&z);
            streams.push_back(
                {"zlib " + std::to_string(level) + "/" + std::to_string(strategy), out});
        }
    }
    return streams;
}

// Each input's streams, made once for all the tests.
const std::vector<Stream> &streamsOf(const std::vector<uint8_t> &input) {
    static std::map<std::vector<uint8_t>, std::vector<Stream>> made;
    const auto found = made.find(input);
    return found != made.end() ? found->second
                               : made.emplace(input, compressEveryWay(input)).first->second;
}

// What zlib's raw inflate makes of stream: the bytes, and whether it ended exactly at its end.
bool inflateAll(const std::vector<uint8_t> &stream, std::vector<uint8_t> &out) {
    z_stream z = {};
    inflateInit2(&z, -15);
    out.assign(1U << 21U, 0);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

TEST(DeflateEnd, JoinedStreamsInflateToBothInputs) {
    const std::vector<std::vector<uint8_t>> inputs = sampleInputs();
    const std::vector<uint8_t> tail = {'t', 'a', 'i', 'l', 't', 'a', 'i', 'l'};
    const std::vector<Stream> &tailStreams = streamsOf(tail);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        std::vector<uint8_t> expected = inputs[k];
        expected.insert(expected.end(), tail.begin(), tail.end());
        for (const Stream &stream : streamsOf(inputs[k])) {
            const std::string name = "input " + std::to_string(k) + ", " + stream.name;
            std::vector<uint8_t> joined = stream.bytes;
            joined.resize(joined.size() + kJoinRoom);
            const std::size_t size = makeJoinable(joined.data(), stream.bytes.size());
            ASSERT_GT(size, 0U) << name;
            ASSERT_LE(size, stream.bytes.size() + kJoinRoom) << name;
            joined.resize(size);
            // An empty stored block ends it: the last four bytes are its length and complement.
            EXPECT_EQ(joined[size - 4], 0x00) << name;
            EXPECT_EQ(joined[size - 1], 0xFF) << name;
            const Stream &next = tailStreams[k % tailStreams.size()];
            joined.insert(joined.end(), next.bytes.begin(), next.bytes.end());
            std::vector<uint8_t> out;
            EXPECT_TRUE(inflateAll(joined, out)) << name;
            EXPECT_TRUE(out == expected) << name;
        }
    }
}

// The end found is where zlib's inflate stops, and the final block's bit is set where found.
TEST(DeflateEnd, FindsTheEndZlibFinds) {
    for (const std::vector<uint8_t> &input : sampleInputs()) {
        for (const Stream &stream : streamsOf(input)) {
            DeflateEnd end = {};
            ASSERT_TRUE(findDeflateEnd(stream.bytes.data(), stream.bytes.size(), end))
                << stream.name;
            EXPECT_EQ((end.endBit + 7) / 8, stream.bytes.size()) << stream.name;
            EXPECT_LT(end.finalBlockBit, end.endBit) << stream.name;
            EXPECT_NE(stream.bytes[end.finalBlockBit / 8] & (1U << (end.finalBlockBit % 8)), 0)
                << stream.name;
        }
    }
}

// A stream cut short, or one whose final block is made not final, is not complete.
TEST(DeflateEnd, IncompleteStreamsAreRefused) {
    const std::vector<std::vector<uint8_t>> inputs = sampleInputs();
    for (const std::size_t k : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
        for (const Stream &stream : streamsOf(inputs[k])) {
            DeflateEnd end = {};
            for (std::size_t size = 0; size < stream.bytes.size(); size += 1 + size / 7) {
                EXPECT_FALSE(findDeflateEnd(stream.bytes.data(), size, end))
                    << stream.name << " cut to " << size;
            }
            ASSERT_TRUE(findDeflateEnd(stream.bytes.data(), stream.bytes.size(), end));
            std::vector<uint8_t> notFinal = stream.bytes;
            notFinal[end.finalBlockBit / 8] ^= static_cast<uint8_t>(1U << (end.finalBlockBit % 8));
            EXPECT_FALSE(findDeflateEnd(notFinal.data(), notFinal.size(), end)) << stream.name;
        }
    }
}

} // namespace
