/*
 * Serialises an atlas description into BMFont's binary form. The description first becomes
 * whole-pixel BMFont records, which must pass the page size, page name and range checks before any
 * byte is produced. Each block is then built in its own byte vector, so that its size is known
 * when putBlock writes it ahead of the contents. The finished bytes go to the file in one write,
 * so a refused description leaves the file untouched.
 */
#include "bmfont_binary.h"

#include "bmfont_font.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace sdf {

namespace {

using Bytes = std::vector<uint8_t>;

void put8(Bytes &bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
}

// Low byte first whatever the host's byte order: 300 (0x012C) becomes 2C 01. Higher bits are
// dropped silently, so font values must have passed checkRanges.
void put16(Bytes &bytes, uint32_t value) {
    put8(bytes, value & 0xFFU);
    put8(bytes, (value >> 8U) & 0xFFU);
}

void put32(Bytes &bytes, uint32_t value) {
    put16(bytes, value & 0xFFFFU);
    put16(bytes, value >> 16U);
}

void putString(Bytes &bytes, const std::string &text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// A block: its type, its size after the five bytes of type and size, and its bytes.
void putBlock(Bytes &out, uint8_t type, const Bytes &block) {
    put8(out, type);
    put32(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

bool fitsUnsigned16(int32_t value) {
    return value >= 0 && value <= 0xFFFF;
}

bool fitsSigned16(int32_t value) {
    return value >= std::numeric_limits<int16_t>::min() &&
           value <= std::numeric_limits<int16_t>::max();
}

// The two's complement bits of a signed 16-bit value.
uint32_t signed16(int32_t value) {
    // The narrowing keeps the value only within the int16_t range, which checkRanges ensures; -3
    // becomes 0xFFFD and is stored as FD FF.
    return static_cast<uint16_t>(static_cast<int16_t>(value));
}

// Must run before the blocks are built, since put8 and put16 cut off high bits without reporting
// it. The first value that does not fit ends the check with its own message.
bool checkRanges(const BmfontFont &font, Error &error) {
    // A char record holds its page in one byte, so 256 pages, numbered 0 to 255, are the most it
    // can address.
    if (!fitsSigned16(font.size) || !fitsUnsigned16(font.lineHeight) ||
        !fitsUnsigned16(font.base) || !fitsUnsigned16(font.scaleW) ||
        !fitsUnsigned16(font.scaleH) || font.pages.size() > 256) {
        return fail(error, "the font's size, line, pages or page sides do not fit BMFont binary");
    }
    for (const BmfontChar &c : font.chars) {
        if (!fitsUnsigned16(c.x) || !fitsUnsigned16(c.y) || !fitsUnsigned16(c.width) ||
            !fitsUnsigned16(c.height) || !fitsSigned16(c.xoffset) || !fitsSigned16(c.yoffset) ||
            !fitsSigned16(c.xadvance)) {
            return fail(error, "the glyph of U+%04X does not fit BMFont binary's 16-bit fields",
                        c.id);
        }
    }
    for (const BmfontKerning &k : font.kernings) {
        if (!fitsSigned16(k.amount)) {
            return fail(error, "the kerning of U+%04X U+%04X does not fit BMFont binary", k.first,
                        k.second);
        }
    }
    // Readers take the length of the first name for all of them.
    for (const std::string &name : font.pages) {
        // With equal lengths, name number i starts at i * (length + 1) in the pages block, the one
        // being the closing NUL. A font without pages passes, as front() is reached only inside
        // the loop.
        if (name.size() != font.pages.front().size()) {
            return fail(error,
                        "BMFont binary holds page file names of one length only, not "
                        "\"%s\" and \"%s\"",
                        font.pages.front().c_str(), name.c_str());
        }
    }
    return true;
}

} // namespace

bool writeBmfontBinary(std::FILE *file, const AtlasDescription &atlas, Error &error) {
    const BmfontFont font = bmfontFont(atlas);
    // A NUL would end a name early; the other bytes are held as they are.
    if (!checkPageSizes(atlas, "binary", error) ||
        !checkPageNames(font, "", false, "binary", error) || !checkRanges(font, error)) {
        return false;
    }
    Bytes out{'B', 'M', 'F', 3};

    Bytes info;
    put16(info, signed16(font.size));
    // Bits counted from the most significant: smooth (0x80) and unicode (0x40).
    put8(info, 0x80U | 0x40U);
    put8(info, 0);    // charSet, unused with unicode
    put16(info, 100); // stretchH
    put8(info, 1);    // aa
    for (int i = 0; i < 4; ++i) {
        put8(info, 0); // padding up, right, down, left
    }
    put8(info, 0); // spacing horizontal
    put8(info, 0); // spacing vertical
    put8(info, 0); // outline
    putString(info, font.face);
    putBlock(out, 1, info);

    Bytes common;
    put16(common, static_cast<uint32_t>(font.lineHeight));
    put16(common, static_cast<uint32_t>(font.base));
    put16(common, static_cast<uint32_t>(font.scaleW));
    put16(common, static_cast<uint32_t>(font.scaleH));
    put16(common, static_cast<uint32_t>(font.pages.size()));
    put8(common, 0); // not packed
    for (int channel = 0; channel < 4; ++channel) {
        put8(common, 0); // alpha, red, green, blue: the glyph
    }
    putBlock(out, 2, common);

    Bytes pages;
    for (const std::string &name : font.pages) {
        putString(pages, name);
    }
    putBlock(out, 3, pages);

    Bytes chars;
    // A record is 20 bytes: 4 for the code point, 14 for the seven 16-bit fields, 1 for the page
    // and 1 for the channels. No count is stored, so a reader gets it by dividing the block's size
    // by 20.
    chars.reserve(20 * font.chars.size());
    for (const BmfontChar &c : font.chars) {
        put32(chars, c.id);
        put16(chars, static_cast<uint32_t>(c.x));
        put16(chars, static_cast<uint32_t>(c.y));
        put16(chars, static_cast<uint32_t>(c.width));
        put16(chars, static_cast<uint32_t>(c.height));
        put16(chars, signed16(c.xoffset));
        put16(chars, signed16(c.yoffset));
        put16(chars, signed16(c.xadvance));
        put8(chars, static_cast<uint32_t>(c.page));
        put8(chars, 15); // all four channels
    }
    putBlock(out, 4, chars);

    // Without pairs the block is left out altogether rather than written with size 0; each record
    // is 10 bytes.
    if (!font.kernings.empty()) {
        Bytes kernings;
        kernings.reserve(10 * font.kernings.size());
        for (const BmfontKerning &k : font.kernings) {
            put32(kernings, k.first);
            put32(kernings, k.second);
            put16(kernings, signed16(k.amount));
        }
        putBlock(out, 5, kernings);
    }

    if (std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::ferror(file) != 0) {
        return fail(error, "%s", std::strerror(errno != 0 ? errno : EIO));
    }
    return true;
}

} // namespace sdf
