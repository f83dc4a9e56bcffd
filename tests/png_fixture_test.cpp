// The PNG fixture writer's hand-made chunks: the tests that hand the readers hostile or odd
// metadata rely on each chunk being otherwise valid, which a reader that drops an ancillary
// chunk with a bad CRC would not show.
#include "png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace sdf;

namespace {

struct Source {
    const std::vector<uint8_t> *bytes;
    std::size_t at;
};

void readFrom(png_structp png, png_bytep to, png_size_t size) {
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (source->at + size > source->bytes->size()) {
        png_error(png, "past the end");
    }
    std::memcpy(to, source->bytes->data() + source->at, size);
    source->at += size;
}

// The first text chunk's key and text as libpng reads them with every CRC error fatal, or
// "failed" where it refuses the file.
std::string strictlyReadText(const std::vector<uint8_t> &file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source{&file, 0};
    std::string text = "failed";
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, readFrom);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        text = count > 0 ? std::string(texts[0].key) + "=" + texts[0].text : "none";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return text;
}

} // namespace

// IEND's twelve bytes are the same in every PNG: the CRC of the type alone is AE 42 60 82.
TEST(PngFixture, AnEmptyChunkIsItsLengthTypeAndTheCrcOfItsType) {
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(pngChunk("IEND", {}), expected);
}

TEST(PngFixture, AChunkWithDataIsReadByLibpngWithCrcErrorsFatal) {
    const std::vector<uint8_t> png =
        encodePng(Image{1, 1, {0}}, {}, {PNG_COLOR_TYPE_GRAY, 8, false, false, 0});
    ASSERT_FALSE(png.empty());
    const std::vector<uint8_t> data = {'K', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'};
    EXPECT_EQ(strictlyReadText(withChunksAfterHeader(png, {pngChunk("tEXt", data)})), "Key=value");
}
