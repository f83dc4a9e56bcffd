/*
 * Turns an atlas description, whose metrics are in em, into the whole-pixel record that the BMFont
 * writers share, and holds the checks those writers run first. bmfontFont reports no failure: it
 * cleans the face name through plainName but copies page names as they are. A writer therefore has
 * to pass the record to checkPageNames, and the description to checkPageSizes, before it writes.
 */
#include "bmfont_font.h"

#include "utf8_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sdf {

namespace {

int32_t wholePixels(double em, int32_t size) {
    return static_cast<int32_t>(std::lround(em * size));
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

BmfontFont bmfontFont(const AtlasDescription &atlas) {
    BmfontFont font{};
    font.face = plainName(atlas.fontName, "");
    font.size = atlas.size;
    font.lineHeight = wholePixels(atlas.metrics.lineHeight, atlas.size);
    font.base = wholePixels(atlas.metrics.ascender, atlas.size);
    if (!atlas.pages.empty()) {
        font.scaleW = atlas.pages.front().width;
        font.scaleH = atlas.pages.front().height;
    }
    for (const AtlasPage &page : atlas.pages) {
        font.pages.push_back(page.fileName);
    }
    font.chars.reserve(atlas.glyphs.size());
    for (const AtlasGlyph &glyph : atlas.glyphs) {
        // Zero-filled, so a glyph without ink keeps its advance and gets an empty box on page 0.
        BmfontChar c{};
        c.id = glyph.codepoint;
        c.xadvance = wholePixels(glyph.advance, atlas.size);
        if (glyph.hasInk) {
            c.x = glyph.box.x;
            c.y = glyph.box.y;
            c.width = glyph.box.width;
            c.height = glyph.box.height;
            c.xoffset = glyph.xOffset;
            c.yoffset = glyph.yOffset;
            c.page = glyph.page;
        }
        font.chars.push_back(c);
    }
    // BMFont holds kerning as whole pixels. Each amount is rounded to the nearest one rather than
    // truncated, so that a kerned pen lands within half a pixel of where the font puts it, and a
    // pair whose kerning is under half a pixel at this size is left out rather than written as 0.
    for (const AtlasKerning &pair : atlas.kerning) {
        // At size 32, -0.02 em is -0.64 pixels and is kept as -1; -0.01 em is -0.32 and the pair
        // is dropped.
        const int32_t amount = wholePixels(pair.advance, atlas.size);
        if (amount != 0) {
            font.kernings.push_back({pair.first, pair.second, amount});
        }
    }
    // The spread counts on both sides of the edge: a spread of 4 pixels gives a range of 8.
    font.distanceRange = 2 * atlas.spread;
    return font;
}

std::string plainName(const std::string &name, const char *forbidden) {
    std::string plain;
    plain.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const size_t length = utf8SequenceAt(name, at).length;
        const auto first = static_cast<unsigned char>(name[at]);
        const bool unwritable =
            length == 0 ||
            (length == 1 && (isControl(first) || std::strchr(forbidden, name[at]) != nullptr));
        if (unwritable) {
            plain += '_';
            // Only one byte is passed over, so that a valid sequence after a broken one is still
            // found; a three-byte sequence cut to two bytes gives two underscores.
            ++at;
        } else {
            plain.append(name, at, length);
            at += length;
        }
    }
    return plain;
}

bool checkPageSizes(const AtlasDescription &atlas, const char *format, Error &error) {
    for (const AtlasPage &page : atlas.pages) {
        const AtlasPage &first = atlas.pages.front();
        if (page.width != first.width || page.height != first.height) {
            return fail(error,
                        "the page %s is %dx%d and %s %dx%d: BMFont %s holds one size for all "
                        "pages",
                        page.fileName.c_str(), page.width, page.height, first.fileName.c_str(),
                        first.width, first.height, format);
        }
    }
    return true;
}

bool checkPageNames(const BmfontFont &font, const char *forbidden, bool utf8Only,
                    const char *format, Error &error) {
    for (const std::string &name : font.pages) {
        // plainName changes bytes that are not UTF-8, so a difference reveals them.
        bool writable = !utf8Only || plainName(name, forbidden) == name;
        for (const char c : name) {
            writable = writable && !isControl(static_cast<unsigned char>(c)) &&
                       std::strchr(forbidden, c) == nullptr;
        }
        if (!writable) {
            return fail(error, "the page file name \"%s\" cannot be written in BMFont %s",
                        plainName(name, forbidden).c_str(), format);
        }
    }
    return true;
}

std::string distanceRangeText(double distanceRange) {
    // The g format drops trailing zeros: 8.0 is written as 8, and 2.5 stays 2.5.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", distanceRange);
    return text;
}

} // namespace sdf
