#include "bmp_header.h"

#include <cstdint>
#include <cstdio>

namespace sdf {

namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kCoreHeaderSize = 12;
constexpr int64_t kInfoHeaderSize = 40;
// Where the fields read from the longer headers end: width, height, planes, depth, compression.
constexpr int64_t kSizeFieldsEnd = 20;
// A compressed stream claims its area almost for free; SDL allocates for the claim.
constexpr int64_t kCompressedAreaLimit = 16777216;

uint32_t readLittle16(const Uint8 *bytes) {
    return bytes[0] | (bytes[1] << 8U);
}

uint32_t readLittle32(const Uint8 *bytes) {
    return bytes[0] | (bytes[1] << 8U) | (bytes[2] << 16U) |
           (static_cast<uint32_t>(bytes[3]) << 24U);
}

// BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS store one plain row of pixels after another.
bool isUncompressed(uint32_t compression) {
    return compression == 0 || compression == 3 || compression == 6;
}

struct DeclaredBitmap {
    int64_t dataOffset;
    int64_t width;
    int64_t height; // absolute: a negative height only means the rows run top-down
    int64_t bitsPerPixel;
    uint32_t compression;
};

// Reads the sizes from the 12-byte header (16-bit sizes) or from any other, read as the longer
// layouts are (signed 32-bit sizes, a negative height meaning rows stored top-down).
DeclaredBitmap parseHeader(const Uint8 *bytes, int64_t headerSize) {
    DeclaredBitmap bitmap = {};
    const uint32_t offBits = readLittle32(bytes + 10);
    bitmap.dataOffset = offBits != 0 ? offBits : kFileHeaderSize + headerSize;
    if (headerSize == kCoreHeaderSize) {
        bitmap.width = readLittle16(bytes + 18);
        bitmap.height = readLittle16(bytes + 20);
        bitmap.bitsPerPixel = readLittle16(bytes + 24);
        bitmap.compression = 0;
        return bitmap;
    }
    bitmap.width = static_cast<int32_t>(readLittle32(bytes + 18));
    const int64_t height = static_cast<int32_t>(readLittle32(bytes + 22));
    bitmap.height = height < 0 ? -height : height;
    bitmap.bitsPerPixel = readLittle16(bytes + 28);
    bitmap.compression = readLittle32(bytes + 30);
    return bitmap;
}

} // namespace

bool declaredBitmapSize(SDL_RWops *stream, int64_t &width, int64_t &height) {
    const int start = SDL_RWtell(stream);
    Uint8 bytes[kFileHeaderSize + kInfoHeaderSize] = {};
    const int available = SDL_RWread(stream, bytes, 1, sizeof bytes);
    SDL_RWseek(stream, start, RW_SEEK_SET);
    if (start < 0 || available < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const int64_t headerSize = readLittle32(bytes + 14);
    const int64_t fieldsEnd =
        kFileHeaderSize + (headerSize == kCoreHeaderSize ? kCoreHeaderSize : kSizeFieldsEnd);
    if (available < fieldsEnd) {
        return false;
    }
    const DeclaredBitmap bitmap = parseHeader(bytes, headerSize);
    width = bitmap.width;
    height = bitmap.height;
    return width > 0 && height > 0;
}

bool checkBitmapHeader(SDL_RWops *stream, Error &error) {
    const int start = SDL_RWtell(stream);
    Uint8 bytes[kFileHeaderSize + kInfoHeaderSize] = {};
    const int available = SDL_RWread(stream, bytes, 1, sizeof bytes);
    const int end = SDL_RWseek(stream, 0, RW_SEEK_END);
    SDL_RWseek(stream, start, RW_SEEK_SET);
    const int64_t size = static_cast<int64_t>(end) - start;

    // Whatever is not a BMP file, SDL refuses with its own reason.
    if (start < 0 || end < start || available < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        return true;
    }
    // SDL takes the sizes from a header cut short and would allocate for them; a real bitmap
    // holds its whole header, and at least the fields up to the compression.
    const int64_t headerSize = available >= kFileHeaderSize + 4 ? readLittle32(bytes + 14) : -1;
    const int64_t fieldsEnd =
        kFileHeaderSize + (headerSize == kCoreHeaderSize ? kCoreHeaderSize : kSizeFieldsEnd);
    if (headerSize < 0 || size < kFileHeaderSize + headerSize || size < fieldsEnd) {
        return fail(error, "file of %lld bytes ends inside its header",
                    static_cast<long long>(size));
    }
    const DeclaredBitmap bitmap = parseHeader(bytes, headerSize);
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.bitsPerPixel <= 0) {
        return true;
    }
    if (bitmap.width > kBmpWidthLimit) {
        return fail(error, "bitmap of %lldx%lld pixels, at most %lld wide can be shown",
                    static_cast<long long>(bitmap.width), static_cast<long long>(bitmap.height),
                    static_cast<long long>(kBmpWidthLimit));
    }
    if (!isUncompressed(bitmap.compression)) {
        if (bitmap.width * bitmap.height > kCompressedAreaLimit) {
            return fail(error,
                        "compressed bitmap of %lldx%lld pixels, at most %lld pixels are accepted",
                        static_cast<long long>(bitmap.width), static_cast<long long>(bitmap.height),
                        static_cast<long long>(kCompressedAreaLimit));
        }
        return true;
    }
    // At most 16383 pixels of at most 65535 bits in a row and at most 2^31 rows keep the pixel
    // data below 2^58 bytes, so the product is safe. The last row needs only its pixels, not its
    // padding.
    const int64_t rowBits = bitmap.width * bitmap.bitsPerPixel;
    const int64_t paddedRow = (rowBits + 31) / 32 * 4;
    const int64_t lastRow = (rowBits + 7) / 8;
    const int64_t needed = bitmap.dataOffset + paddedRow * (bitmap.height - 1) + lastRow;
    if (needed <= size) {
        return true;
    }
    return fail(error,
                "header declares %lldx%lld pixels of %lld bits, %lld bytes, but the file holds "
                "%lld",
                static_cast<long long>(bitmap.width), static_cast<long long>(bitmap.height),
                static_cast<long long>(bitmap.bitsPerPixel), static_cast<long long>(needed),
                static_cast<long long>(size));
}

} // namespace sdf
