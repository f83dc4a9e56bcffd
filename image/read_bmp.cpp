#include "read_bmp.h"

#include "bmp_header.h"
#include "load_bitmap.h"
#include "surface_pixels.h"

#include <cstdint>
#include <memory>
#include <new>

namespace sdf {

namespace {

constexpr Uint32 kRedMask = 0x00FF0000U;
constexpr Uint32 kGreenMask = 0x0000FF00U;
constexpr Uint32 kBlueMask = 0x000000FFU;
constexpr Uint32 kAlphaMask = 0xFF000000U;

void handRows(const SDL_Surface *converted, bool hasAlpha, RowSink sink, uint8_t *rgba) {
    for (int32_t y = 0; y < converted->h; ++y) {
        const Uint32 *row = surfaceRow(converted, y);
        for (int32_t x = 0; x < converted->w; ++x) {
            const Uint32 p = row[x];
            uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
            pixel[0] = static_cast<uint8_t>((p & kRedMask) >> 16U);
            pixel[1] = static_cast<uint8_t>((p & kGreenMask) >> 8U);
            pixel[2] = static_cast<uint8_t>(p & kBlueMask);
            pixel[3] = hasAlpha ? static_cast<uint8_t>((p & kAlphaMask) >> 24U) : 0xFF;
        }
        sink.row(sink.context, y, rgba);
    }
}

} // namespace

bool readBmp(SDL_RWops *stream, RowSink sink, Error &error) {
    // A 1x1 surface is the way to a pixel format without a video mode.
    SDL_Surface *probe =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, kRedMask, kGreenMask, kBlueMask, kAlphaMask);
    if (probe == nullptr) {
        if (stream != nullptr) {
            SDL_RWclose(stream);
        }
        return fail(error, "%s", SDL_GetError());
    }
    // The size the header declares goes to the sink before SDL loads anything, so that a size
    // the sink refuses (too many pixels, no memory for the fields) costs no decoding and no
    // surface of that size: the header check and SDL take the size from the same fields.
    int64_t declaredWidth = 0;
    int64_t declaredHeight = 0;
    Error refusal = {};
    const bool declared = stream != nullptr && checkBitmapHeader(stream, refusal) &&
                          declaredBitmapSize(stream, declaredWidth, declaredHeight) &&
                          declaredWidth <= INT32_MAX && declaredHeight <= INT32_MAX;
    if (declared && !sink.begin(sink.context, static_cast<int32_t>(declaredWidth),
                                static_cast<int32_t>(declaredHeight), error)) {
        SDL_FreeSurface(probe);
        SDL_RWclose(stream);
        return false;
    }
    LoadedBitmap bitmap = {};
    const bool loaded = loadBitmapAtLeast(stream, probe->format, 1, bitmap, error);
    SDL_FreeSurface(probe);
    if (!loaded) {
        return false;
    }
    const bool hasAlpha = bitmap.loaded->format->Amask != 0;
    SDL_FreeSurface(bitmap.loaded);
    const auto rowBytes = 4 * static_cast<std::size_t>(bitmap.converted->w);
    const std::unique_ptr<uint8_t[]> rgba(new (std::nothrow) uint8_t[rowBytes]);
    bool handed = false;
    if (!rgba) {
        fail(error, "not enough memory for a row of %zu bytes", rowBytes);
    } else if (declared &&
               (bitmap.converted->w != declaredWidth || bitmap.converted->h != declaredHeight)) {
        fail(error, "bitmap of %dx%d pixels, where its header declares %lldx%lld",
             bitmap.converted->w, bitmap.converted->h, static_cast<long long>(declaredWidth),
             static_cast<long long>(declaredHeight));
    } else if (declared ||
               sink.begin(sink.context, bitmap.converted->w, bitmap.converted->h, error)) {
        SDL_LockSurface(bitmap.converted);
        handRows(bitmap.converted, hasAlpha, sink, rgba.get());
        SDL_UnlockSurface(bitmap.converted);
        handed = true;
    }
    SDL_FreeSurface(bitmap.converted);
    return handed;
}

} // namespace sdf
