#include "read_image.h"

#include "bmp_limits.h"
#include "read_png.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace sdf {

namespace {

// Enough for the PNG signature and more than the "BM" of a bitmap.
constexpr std::size_t kHeadSize = 8;

// Reads up to size bytes, fewer only at the end of the stream or on an error.
std::size_t readFully(std::FILE *file, uint8_t *into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::size_t part = std::fread(into + got, 1, size - got, file);
        if (part == 0) {
            break;
        }
        got += part;
    }
    return got;
}

// The bitmap of a stream that cannot be read twice: the BMP loader seeks, so the whole stream
// is read into memory after the head already read, within the bound.
bool bmpFromStream(ReadBmp readBmp, std::FILE *stream, const uint8_t *head, std::size_t headSize,
                   RowSink sink, Error &error) {
    std::size_t capacity = std::size_t{1} << 16U;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity]);
    std::size_t size = headSize;
    if (bytes) {
        std::memcpy(bytes.get(), head, headSize);
    }
    while (bytes) {
        size += readFully(stream, bytes.get() + size, capacity - size);
        if (size < capacity || capacity > kStreamedBmpLimit) {
            break;
        }
        // One byte past the bound is enough to know that the stream is too long.
        const std::size_t larger = std::min(2 * capacity, kStreamedBmpLimit + 1);
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[larger]);
        if (grown) {
            std::memcpy(grown.get(), bytes.get(), size);
        }
        bytes = std::move(grown);
        capacity = larger;
    }
    if (!bytes) {
        return fail(error, "not enough memory to read the bitmap (%zu bytes so far)", size);
    }
    if (std::ferror(stream) != 0) {
        return fail(error, "%s", std::strerror(errno));
    }
    if (size > kStreamedBmpLimit) {
        return fail(error, "more than %zu bytes, larger than any bitmap that is accepted",
                    kStreamedBmpLimit);
    }
    return readBmp(nullptr, bytes.get(), size, sink, error);
}

bool readOpened(std::FILE *file, RowSink sink, ReadBmp readBmp, Error &error) {
    uint8_t head[kHeadSize] = {};
    const std::size_t headSize = readFully(file, head, sizeof head);
    if (std::ferror(file) != 0) {
        return fail(error, "%s", std::strerror(errno));
    }
    if (hasPngSignature(head, headSize)) {
        return readPng({head, headSize, file}, sink, error);
    }
    if (headSize < 2 || head[0] != 'B' || head[1] != 'M') {
        return fail(error, "not a PNG or BMP file (only PNG and BMP are read)");
    }
    if (readBmp == nullptr) {
        return fail(error, "a BMP file, which is not read here (only PNG is)");
    }
    struct stat status = {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        std::fseek(file, 0, SEEK_SET) == 0) {
        return readBmp(file, nullptr, 0, sink, error);
    }
    return bmpFromStream(readBmp, file, head, headSize, sink, error);
}

} // namespace

bool readImage(const char *input, RowSink sink, ReadBmp readBmp, Error &error) {
    if (std::strcmp(input, "-") == 0) {
        return readOpened(stdin, sink, readBmp, error);
    }
    std::FILE *file = std::fopen(input, "rb");
    if (file == nullptr) {
        return fail(error, "%s", std::strerror(errno));
    }
    const bool read = readOpened(file, sink, readBmp, error);
    std::fclose(file);
    return read;
}

} // namespace sdf
