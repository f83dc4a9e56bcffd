/*
 * Builds the whole description as one JSON tree in memory, then writes it in a single call. The
 * tree is an ordered_json, so members appear in the order the code adds them. Nothing reaches the
 * file until the tree is complete.
 */
#include "atlas_json.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <string>

namespace sdf {

namespace {

using Json = nlohmann::ordered_json;

Json boundsJson(const Bounds &b) {
    return {{"left", b.left}, {"bottom", b.bottom}, {"right", b.right}, {"top", b.top}};
}

// The glyph's atlas bounds with rows counted as the description's origin says.
Bounds atlasBoundsOf(const AtlasDescription &atlas, const AtlasGlyph &g) {
    const Bounds &t = g.atlasBoundsFromTop;
    if (atlas.yOrigin == YOrigin::top) {
        return t;
    }
    // Flipping uses the height of the glyph's own page, as the last page may be smaller. On a page
    // 256 high, a top of 10.5 and bottom of 29.5 become 245.5 and 226.5.
    const double height = atlas.pages[static_cast<size_t>(g.page)].height;
    return {t.left, height - t.bottom, t.right, height - t.top};
}

} // namespace

bool writeAtlasJson(std::FILE *file, const AtlasDescription &atlas, Error &error) {
    const bool several = atlas.pages.size() > 1;
    Json root;
    // ordered_json keeps members in a vector, so adding another member to root may move this one:
    // a must not be used once root["metrics"] is added.
    Json &a = root["atlas"];
    a["type"] = "sdf";
    a["distanceRange"] = 2 * atlas.spread;
    a["distanceRangeMiddle"] = 0;
    a["size"] = atlas.size;
    // The size of the first page only, or 0 when no glyph had ink; a["pages"] holds the size of
    // each page.
    a["width"] = atlas.pages.empty() ? 0 : atlas.pages.front().width;
    a["height"] = atlas.pages.empty() ? 0 : atlas.pages.front().height;
    a["yOrigin"] = atlas.yOrigin == YOrigin::top ? "top" : "bottom";
    Json pages = Json::array();
    for (const AtlasPage &p : atlas.pages) {
        pages.push_back({{"file", p.fileName}, {"width", p.width}, {"height", p.height}});
    }
    a["pages"] = pages;
    const AtlasMetrics &m = atlas.metrics;
    root["metrics"] = {{"emSize", 1},
                       {"lineHeight", m.lineHeight},
                       {"ascender", m.ascender},
                       {"descender", m.descender},
                       {"underlineY", m.underlineY},
                       {"underlineThickness", m.underlineThickness}};
    Json glyphs = Json::array();
    for (const AtlasGlyph &g : atlas.glyphs) {
        Json one = {{"unicode", g.codepoint}, {"advance", g.advance}};
        if (g.hasInk) {
            if (several) {
                one["page"] = g.page;
            }
            one["planeBounds"] = boundsJson(g.planeBounds);
            one["atlasBounds"] = boundsJson(atlasBoundsOf(atlas, g));
        }
        glyphs.push_back(std::move(one));
    }
    root["glyphs"] = std::move(glyphs);
    Json kerning = Json::array();
    for (const AtlasKerning &k : atlas.kerning) {
        kerning.push_back({{"unicode1", k.first}, {"unicode2", k.second}, {"advance", k.advance}});
    }
    root["kerning"] = std::move(kerning);
    // An indent of -1 gives one compact line. Page file names may hold bytes that are not UTF-8;
    // replace turns those into U+FFFD, where the default handler would throw.
    const std::string text = root.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        return fail(error, "%s", std::strerror(errno));
    }
    return true;
}

} // namespace sdf
