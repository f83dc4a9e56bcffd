/*
 * Writes one comma-separated row per glyph, in the description's order. Each row is assembled in a
 * string that is reused between glyphs and handed to the file whole. An inked glyph whose page
 * does not exist stops the writing, and the rows before it have already been handed over by then.
 */
#include "glyph_csv.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace sdf {

namespace {

void appendNumber(std::string &row, double value) {
    char text[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // at most 24 characters. It writes no closing NUL, hence the append up to end.ptr.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    row += ',';
    row.append(text, end.ptr);
}

} // namespace

bool writeGlyphCsv(std::FILE *file, const AtlasDescription &atlas, Error &error) {
    std::string row;
    for (const AtlasGlyph &glyph : atlas.glyphs) {
        row = std::to_string(glyph.codepoint);
        appendNumber(row, glyph.advance);
        Bounds plane{};
        Bounds onPage{};
        int32_t page = 0;
        if (glyph.hasInk) {
            plane = glyph.planeBounds;
            onPage = glyph.atlasBoundsFromTop;
            page = glyph.page;
            if (page < 0 || static_cast<size_t>(page) >= atlas.pages.size()) {
                return fail(error, "the glyph of U+%04X is on page %d of %zu", glyph.codepoint,
                            page, atlas.pages.size());
            }
            if (atlas.yOrigin == YOrigin::bottom) {
                const double height = atlas.pages[static_cast<size_t>(page)].height;
                // A bottom edge 100.5 rows from the top of a 512-pixel page is 411.5 from its
                // bottom.
                onPage.bottom = height - glyph.atlasBoundsFromTop.bottom;
                onPage.top = height - glyph.atlasBoundsFromTop.top;
            }
        }
        for (const double value : {plane.left, plane.bottom, plane.right, plane.top, onPage.left,
                                   onPage.bottom, onPage.right, onPage.top}) {
            appendNumber(row, value);
        }
        row += ',' + std::to_string(page) + '\n';
        if (std::fputs(row.c_str(), file) == EOF) {
            return fail(error, "%s", std::strerror(errno != 0 ? errno : EIO));
        }
    }
    return true;
}

} // namespace sdf
