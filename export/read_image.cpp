/*
 * Opens the input, tells PNG from BMP by its first bytes and passes it to readPng or readBmp. A
 * regular file is read in place: a PNG goes on from the bytes already taken, a BMP is opened
 * afresh. Anything else goes through fromMemory, which holds the whole stream while it is decoded.
 * Each decoder has its own error type, whose text is copied into the ReadError.
 */
#include "read_image.h"

#include "read_bmp.h"
#include "read_png.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Enough for the signature and the size in the IHDR chunk.
constexpr std::size_t kHeadSize = 24;
constexpr std::size_t kReadBlock = 1U << 16U;

bool readAll(std::FILE *file, std::vector<uint8_t> &bytes) {
    std::size_t got = 0;
    do {
        // The buffer grows by a block and is then cut back to what arrived. For 70000 bytes the
        // reads give 65536 and 4464, and the short one ends the loop; an exact multiple of the
        // block takes one more read, of 0 bytes. A short read can also be an error, hence the
        // ferror test.
        bytes.resize(bytes.size() + kReadBlock);
        got = std::fread(bytes.data() + bytes.size() - kReadBlock, 1, kReadBlock, file);
        bytes.resize(bytes.size() - kReadBlock + got);
    } while (got == kReadBlock);
    return std::ferror(file) == 0;
}

// Standard input, a pipe or any other stream that cannot be read twice: the BMP loader seeks
// and the type is known only from the first bytes, so the whole stream is read first.
bool fromMemory(std::FILE *stream, PixelRule rule, bool corner, ExportFields &fields,
                ReadError &error) {
    std::vector<uint8_t> bytes;
    if (!readAll(stream, bytes)) {
        std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
        return false;
    }
    if (hasPngSignature(bytes.data(), bytes.size())) {
        PngError pngError = {};
        const bool read =
            readPng({bytes.data(), bytes.size(), nullptr}, rule, corner, fields, pngError);
        std::snprintf(error.text, sizeof error.text, "%s", pngError.text);
        return read;
    }
    // SDL takes the size as an int, so a larger count would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        std::snprintf(error.text, sizeof error.text, "%zu bytes, too large for a BMP",
                      bytes.size());
        return false;
    }
    BitmapError bmpError = {};
    // The SDL stream reads straight from bytes, which must stay unchanged until readBmp has closed
    // it.
    const bool read = readBmp(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())),
                              rule, corner, fields, bmpError);
    std::snprintf(error.text, sizeof error.text, "%s", bmpError.text);
    return read;
}

} // namespace

bool readImage(const char *input, PixelRule rule, bool corner, ExportFields &fields,
               ReadError &error) {
    if (std::strcmp(input, "-") == 0) {
        return fromMemory(stdin, rule, corner, fields, error);
    }
    std::FILE *file = std::fopen(input, "rb");
    if (file == nullptr) {
        std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
        return false;
    }
    struct stat status = {};
    // The open file is asked, not the path, so the answer holds for the very file that is read.
    // Nothing has been read yet, so fromMemory gets a pipe from its first byte.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool read = fromMemory(file, rule, corner, fields, error);
        std::fclose(file);
        return read;
    }
    uint8_t head[kHeadSize] = {};
    // A file shorter than 24 bytes is no error here: headSize says how much of head is real.
    const std::size_t headSize = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file) != 0) {
        std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
        std::fclose(file);
        return false;
    }
    if (hasPngSignature(head, headSize)) {
        PngError pngError = {};
        // The file now stands after the head, so readPng needs both: the bytes already taken and
        // the file for the rest.
        const bool read = readPng({head, headSize, file}, rule, corner, fields, pngError);
        std::fclose(file);
        std::snprintf(error.text, sizeof error.text, "%s", pngError.text);
        return read;
    }
    // readBmp wants an SDL stream that it closes itself, so this handle is given up and the file
    // opened again from its start.
    std::fclose(file);
    BitmapError bmpError = {};
    const bool read = readBmp(SDL_RWFromFile(input, "rb"), rule, corner, fields, bmpError);
    std::snprintf(error.text, sizeof error.text, "%s", bmpError.text);
    return read;
}
