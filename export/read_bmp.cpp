/*
 * Turns a BMP into seeded fields by way of a surface of known 32-bit layout. readBmp has the
 * loader convert the bitmap to the format of a small probe surface, allocates fields of the
 * converted size, and seedFromSurface then unpacks one row at a time to RGBA bytes for
 * seedFieldRow. Surfaces are freed by hand, so each way out has to release what exists by then.
 */
#include "read_bmp.h"

#include "surface_pixels.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr Uint32 kRedMask = 0x00FF0000U;
constexpr Uint32 kGreenMask = 0x0000FF00U;
constexpr Uint32 kBlueMask = 0x000000FFU;
constexpr Uint32 kAlphaMask = 0xFF000000U;

// The surface must be locked by the caller. rgba holds one row, 4 bytes per pixel, and is
// overwritten for each y.
void seedFromSurface(const SDL_Surface *converted, bool hasAlpha, PixelRule rule,
                     ExportFields &fields, uint8_t *rgba) {
    for (int32_t y = 0; y < fields.height; ++y) {
        const Uint32 *row = surfaceRow(converted, y);
        for (int32_t x = 0; x < fields.width; ++x) {
            const Uint32 p = row[x];
            uint8_t *pixel = rgba + 4 * static_cast<std::size_t>(x);
            // The shifts belong to the masks above and must change with them. A pixel 0x80FF4020
            // unpacks to red 255, green 64, blue 32 and alpha 128.
            pixel[0] = static_cast<uint8_t>((p & kRedMask) >> 16U);
            pixel[1] = static_cast<uint8_t>((p & kGreenMask) >> 8U);
            pixel[2] = static_cast<uint8_t>(p & kBlueMask);
            pixel[3] = hasAlpha ? static_cast<uint8_t>((p & kAlphaMask) >> 24U) : 0xFF;
        }
        seedFieldRow(fields, y, rgba, rule);
    }
}

} // namespace

bool readBmp(SDL_RWops *stream, PixelRule rule, bool corner, ExportFields &fields,
             BitmapError &error) {
    // A 1x1 surface is the way to a pixel format without a video mode.
    SDL_Surface *probe =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, kRedMask, kGreenMask, kBlueMask, kAlphaMask);
    if (probe == nullptr) {
        std::snprintf(error.text, sizeof error.text, "%s", SDL_GetError());
        // The loader has not been given the stream yet, so it must be closed here.
        if (stream != nullptr) {
            SDL_RWclose(stream);
        }
        return false;
    }
    LoadedBitmap bitmap = {};
    const bool loaded =
        loadBitmapAtLeast(stream, probe->format, corner ? kFieldSize : 1, bitmap, error);
    SDL_FreeSurface(probe);
    if (!loaded) {
        return false;
    }
    // This must be asked of the loaded surface before it is freed: the converted one has the
    // probe's format, which has an alpha mask whatever the bitmap had.
    const bool hasAlpha = bitmap.loaded->format->Amask != 0;
    SDL_FreeSurface(bitmap.loaded);
    FieldsError fieldsError = {};
    // Without nothrow, a failed allocation would throw past the converted surface and leak it. A
    // null result is reported below instead.
    const std::unique_ptr<uint8_t[]> rgba(
        new (std::nothrow) uint8_t[4 * static_cast<std::size_t>(bitmap.converted->w)]);
    bool seeded = false;
    if (!allocateExportFields(bitmap.converted->w, bitmap.converted->h, corner, fields,
                              fieldsError)) {
        std::snprintf(error.text, sizeof error.text, "%s", fieldsError.text);
    } else if (!rgba) {
        std::snprintf(error.text, sizeof error.text, "not enough memory for a row");
    } else {
        SDL_LockSurface(bitmap.converted);
        seedFromSurface(bitmap.converted, hasAlpha, rule, fields, rgba.get());
        SDL_UnlockSurface(bitmap.converted);
        seeded = true;
    }
    SDL_FreeSurface(bitmap.converted);
    return seeded;
}
