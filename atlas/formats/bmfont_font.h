// An atlas description in BMFont's terms: whole pixels, y down from the line's top, one record
// the text, XML and binary writers format in their own way.
#pragma once

#include "atlas_description.h"
#include "error_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdf {

struct BmfontChar {
    uint32_t id;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t xoffset;
    int32_t yoffset;
    int32_t xadvance;
    int32_t page;
};

struct BmfontKerning {
    uint32_t first;
    uint32_t second;
    int32_t amount;
};

struct BmfontFont {
    std::string face; // valid UTF-8 without control characters
    int32_t size;
    int32_t lineHeight;
    int32_t base;
    int32_t scaleW;
    int32_t scaleH;
    std::vector<std::string> pages;
    std::vector<BmfontChar> chars;
    std::vector<BmfontKerning> kernings;
    double distanceRange;
};

/// The description in whole pixels: advances, line height and base (the ascender) rounded to
/// the nearest pixel; glyph boxes and offsets as the builder placed them; kerning rounded, and
/// pairs that round to no change left out. scaleW and scaleH are the first page's sides.
BmfontFont bmfontFont(const AtlasDescription &atlas);

/// name with every byte that is not part of valid UTF-8, every control character and every
/// character of forbidden replaced by '_': what a file format that cannot escape them can hold.
std::string plainName(const std::string &name, const char *forbidden);

/// Fails when a page file name holds a control character or one of forbidden, or, with
/// utf8Only, bytes that are not UTF-8 (text readers decode the file as UTF-8): a file name
/// cannot be changed the way a face name can, and written as it is it would break the file or
/// name another.
bool checkPageNames(const BmfontFont &font, const char *forbidden, bool utf8Only,
                    const char *format, Error &error);

/// Fails unless every page has the first one's size: BMFont holds one scaleW x scaleH for all
/// pages, and its readers divide every page's texel positions by it.
bool checkPageSizes(const AtlasDescription &atlas, const char *format, Error &error);

/// The distance range as BMFont readers parse it: an integer where it is one.
std::string distanceRangeText(double distanceRange);

} // namespace sdf
