// Writes a small made-up atlas description in every form the description writers make, and the
// same description as msdf-atlas-gen JSON, for atlas_bmfont_check.mjs to read back with the
// npm BMFont parsers: a face name with quotes, '&', '<' and '=', two pages of one size (BMFont
// holds one), a glyph without ink, a code point past U+FFFF, negative offsets, and kerning that
// rounds to whole pixels down, half away from zero and to nothing. Usage: make_atlas_fixture DIR
// top|bottom   writes DIR/fixture.{json,fnt,xml,bin,csv}
#include "atlas_description.h"
#include "bmfont_binary.h"
#include "bmfont_text.h"
#include "bmfont_xml.h"
#include "glyph_csv.h"
#include "write_png.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace sdf;

namespace {

// Pixels per em: dividing a pixel length by this gives the em units of the advances, plane bounds
// and kerning.
constexpr int32_t kSize = 32;
constexpr int32_t kBase = 24; // the ascender, 0.75 em

// A glyph whose box has its pen origin on a whole texel: offsets and box in whole pixels.
AtlasGlyph inkGlyph(uint32_t codepoint, int32_t page, TexelBox box, int32_t xOffset,
                    int32_t yOffset, double advance) {
    AtlasGlyph glyph{};
    glyph.codepoint = codepoint;
    glyph.advance = advance;
    glyph.hasInk = true;
    glyph.page = page;
    glyph.box = box;
    glyph.xOffset = xOffset;
    glyph.yOffset = yOffset;
    const double top = kBase - yOffset; // the box's top above the baseline, in pixels
    // Both bounds run through the centres of the outermost texels, half a pixel inside the box, so
    // they span the same size. For 'A', a 20x24 box at offsets -4 and 3, top is 21 and the plane
    // runs from -3.5 to 15.5 and from -2.5 to 20.5 pixels, 19 by 23, before the division by 32.
    glyph.planeBounds = {(xOffset + 0.5) / kSize, (top - box.height + 0.5) / kSize,
                         (xOffset + box.width - 0.5) / kSize, (top - 0.5) / kSize};
    // Here y grows downwards, so bottom is the larger number: 'A' at (1, 2) gets left 1.5, bottom
    // 25.5, right 20.5 and top 2.5.
    glyph.atlasBoundsFromTop = {box.x + 0.5, box.y + box.height - 0.5, box.x + box.width - 0.5,
                                box.y + 0.5};
    return glyph;
}

AtlasDescription fixture(YOrigin yOrigin) {
    AtlasDescription atlas{};
    atlas.fontName = "Quote \"Q\" & <Amp> = 'eq'";
    atlas.size = kSize;
    atlas.spread = 4;
    atlas.yOrigin = yOrigin;
    // The ascender 0.75 has to stay equal to kBase / kSize, 24 / 32, or the plane bounds no longer
    // match the offsets.
    atlas.metrics = {1.17, 0.75, -0.25, -0.1, 0.05};
    atlas.pages = {{"fixture-0.png", 64, 64}, {"fixture-1.png", 64, 64}};
    // The space keeps hasInk false, so writeJson gives it an advance but no page or bounds.
    AtlasGlyph space{};
    space.codepoint = ' ';
    space.advance = 10.0 / kSize;
    atlas.glyphs = {space, inkGlyph('A', 0, {1, 2, 20, 24}, -4, 3, 0.6875),
                    inkGlyph('V', 1, {0, 0, 16, 16}, -5, 9, 0.6),
                    inkGlyph(0x1F600, 0, {30, 40, 12, 10}, 2, -3, 1.0)};
    // At 32 pixels per em these are 0.32, -2.24 and -0.5 pixels, which round to 0, -2 and -1.
    atlas.kerning = {{'A', 'A', 0.01}, {'A', 'V', -0.07}, {'V', 'A', -0.015625}};
    return atlas;
}

// Numbers are printed with 17 significant digits so that each double reads back unchanged. Strings
// go in without escaping, so page file names must not contain quotes or backslashes; the font
// name, which does, is not written.
void writeJson(std::FILE *file, const AtlasDescription &atlas) {
    std::fprintf(file,
                 "{\"atlas\":{\"type\":\"sdf\",\"distanceRange\":%.17g,\"distanceRangeMiddle\":0,"
                 "\"size\":%d,\"width\":%d,\"height\":%d,\"yOrigin\":\"%s\",\"pages\":[",
                 2 * atlas.spread, atlas.size, atlas.pages[0].width, atlas.pages[0].height,
                 atlas.yOrigin == YOrigin::top ? "top" : "bottom");
    for (size_t i = 0; i < atlas.pages.size(); ++i) {
        std::fprintf(file, R"(%s{"file":"%s","width":%d,"height":%d})", i == 0 ? "" : ",",
                     atlas.pages[i].fileName.c_str(), atlas.pages[i].width, atlas.pages[i].height);
    }
    const AtlasMetrics &m = atlas.metrics;
    std::fprintf(file,
                 "]},\"metrics\":{\"emSize\":1,\"lineHeight\":%.17g,\"ascender\":%.17g,"
                 "\"descender\":%.17g,\"underlineY\":%.17g,\"underlineThickness\":%.17g},"
                 "\"glyphs\":[",
                 m.lineHeight, m.ascender, m.descender, m.underlineY, m.underlineThickness);
    for (size_t i = 0; i < atlas.glyphs.size(); ++i) {
        const AtlasGlyph &g = atlas.glyphs[i];
        std::fprintf(file, R"(%s{"unicode":%u,"advance":%.17g)", i == 0 ? "" : ",", g.codepoint,
                     g.advance);
        if (g.hasInk) {
            const Bounds &p = g.planeBounds;
            Bounds a = g.atlasBoundsFromTop;
            // Only the atlas bounds depend on the origin, as plane bounds are measured up from the
            // baseline. With a 64-pixel page, bottom 25.5 and top 2.5 become 38.5 and 61.5, so
            // bottom is then the smaller. The copy in a leaves the description untouched for the
            // other writers.
            if (atlas.yOrigin == YOrigin::bottom) {
                const double height = atlas.pages[static_cast<size_t>(g.page)].height;
                a.bottom = height - a.bottom;
                a.top = height - a.top;
            }
            std::fprintf(file,
                         ",\"page\":%d,\"planeBounds\":{\"left\":%.17g,\"bottom\":%.17g,"
                         "\"right\":%.17g,\"top\":%.17g},\"atlasBounds\":{\"left\":%.17g,"
                         "\"bottom\":%.17g,\"right\":%.17g,\"top\":%.17g}",
                         g.page, p.left, p.bottom, p.right, p.top, a.left, a.bottom, a.right,
                         a.top);
        }
        std::fprintf(file, "}");
    }
    std::fprintf(file, "],\"kerning\":[");
    for (size_t i = 0; i < atlas.kerning.size(); ++i) {
        const AtlasKerning &k = atlas.kerning[i];
        std::fprintf(file, R"(%s{"unicode1":%u,"unicode2":%u,"advance":%.17g})", i == 0 ? "" : ",",
                     k.first, k.second, k.advance);
    }
    std::fprintf(file, "]}\n");
}

// The path is opened in binary mode for every format, so that no platform translates line ends or
// bytes of the binary form.
bool writeFile(const std::string &path, const AtlasDescription &atlas,
               bool (*write)(std::FILE *, const AtlasDescription &, Error &)) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    Error error{};
    const bool written = write(file, atlas, error);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.text);
    }
    // fclose stands first so that the file is closed even after a failed write; it also reports
    // data that could not be flushed.
    return std::fclose(file) == 0 && written;
}

// A page of grey 0: the check reads only its size.
void fillPageRow(const void *context, int32_t /*y*/, void *row) {
    // A grey8 pixel is one byte, so the width is also the row's length in bytes.
    std::memset(row, 0, static_cast<size_t>(static_cast<const AtlasPage *>(context)->width));
}

bool writePage(const std::string &path, const AtlasPage &page) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    Error error{};
    // The rows carry a pointer to the page, which fillPageRow casts back; the page must outlive
    // the writePng call.
    const ImageRows rows{page.width, page.height, PixelFormat::grey8, fillPageRow, &page};
    const bool written = writePng(file, rows, {PngCompression::standard, 1}, error);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.text);
    }
    return std::fclose(file) == 0 && written;
}

// Gives writeJson the signature that writeFile expects of a writer.
bool writeFixtureJson(std::FILE *file, const AtlasDescription &atlas, Error & /*error*/) {
    writeJson(file, atlas);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // The count is tested first, so argv[2] is read only when it exists. Wrong usage exits with 2,
    // a failed write with 1.
    if (argc != 3 || (std::strcmp(argv[2], "top") != 0 && std::strcmp(argv[2], "bottom") != 0)) {
        std::fprintf(stderr, "usage: make_atlas_fixture DIR top|bottom\n");
        return 2;
    }
    const AtlasDescription atlas =
        fixture(std::strcmp(argv[2], "top") == 0 ? YOrigin::top : YOrigin::bottom);
    const std::string stem = std::string(argv[1]) + "/fixture";
    // The chain stops at the first form that fails, leaving the later ones unwritten. DIR must
    // already exist, since fopen does not create directories.
    const bool written = writeFile(stem + ".json", atlas, writeFixtureJson) &&
                         writeFile(stem + ".fnt", atlas, writeBmfontText) &&
                         writeFile(stem + ".xml", atlas, writeBmfontXml) &&
                         writeFile(stem + ".bin", atlas, writeBmfontBinary) &&
                         writeFile(stem + ".csv", atlas, writeGlyphCsv);
    bool pagesWritten = true;
    // The pages are written even if a description failed, under the names the descriptions refer
    // to; after one failed page the rest are skipped.
    for (const AtlasPage &page : atlas.pages) {
        pagesWritten = pagesWritten && writePage(std::string(argv[1]) + "/" + page.fileName, page);
    }
    return written && pagesWritten ? 0 : 1;
}
