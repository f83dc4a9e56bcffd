/*
 * Writes an atlas description as BMFont XML, element by element straight to the file. bmfontFont
 * supplies the whole-pixel records, and the page checks run before the first line is printed, so a
 * refused description leaves the file untouched. Names pass through attribute on their way into
 * the markup, while numbers are printed directly. Single prints are not checked; the stream's
 * error flag is looked at once at the end.
 */
#include "bmfont_xml.h"

#include "bmfont_font.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace sdf {

namespace {

// value as the content of a double-quoted attribute.
std::string attribute(const std::string &value) {
    // One pass over the input, so the ampersand that starts an escape is not escaped again. Bytes
    // of multi-byte UTF-8 characters are 0x80 or above and reach the default case unchanged.
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

bool writeBmfontXml(std::FILE *file, const AtlasDescription &atlas, Error &error) {
    const BmfontFont font = bmfontFont(atlas);
    // Nothing is forbidden beyond control characters, because attribute escapes quotes and angle
    // brackets; page names must be UTF-8, as the XML declaration promises.
    if (!checkPageSizes(atlas, "XML", error) || !checkPageNames(font, "", true, "XML", error)) {
        return false;
    }
    std::fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n");
    std::fprintf(file,
                 "  <info face=\"%s\" size=\"%d\" bold=\"0\" italic=\"0\" charset=\"\" "
                 "unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" "
                 "spacing=\"0,0\" outline=\"0\"/>\n",
                 attribute(font.face).c_str(), font.size);
    std::fprintf(file,
                 "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" "
                 "pages=\"%zu\" packed=\"0\" alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" "
                 "blueChnl=\"0\"/>\n",
                 font.lineHeight, font.base, font.scaleW, font.scaleH, font.pages.size());
    std::fprintf(file, "  <pages>\n");
    for (size_t id = 0; id < font.pages.size(); ++id) {
        std::fprintf(file, "    <page id=\"%zu\" file=\"%s\"/>\n", id,
                     attribute(font.pages[id]).c_str());
    }
    std::fprintf(file, "  </pages>\n");
    std::fprintf(file, "  <distanceField fieldType=\"sdf\" distanceRange=\"%s\"/>\n",
                 distanceRangeText(font.distanceRange).c_str());
    std::fprintf(file, "  <chars count=\"%zu\">\n", font.chars.size());
    for (const BmfontChar &c : font.chars) {
        std::fprintf(file,
                     "    <char id=\"%u\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
                     "xoffset=\"%d\" yoffset=\"%d\" xadvance=\"%d\" page=\"%d\" chnl=\"15\"/>\n",
                     c.id, c.x, c.y, c.width, c.height, c.xoffset, c.yoffset, c.xadvance, c.page);
    }
    std::fprintf(file, "  </chars>\n");
    // Written even when the count is 0, unlike the binary form, which leaves its kerning block
    // out.
    std::fprintf(file, "  <kernings count=\"%zu\">\n", font.kernings.size());
    for (const BmfontKerning &k : font.kernings) {
        std::fprintf(file, "    <kerning first=\"%u\" second=\"%u\" amount=\"%d\"/>\n", k.first,
                     k.second, k.amount);
    }
    std::fprintf(file, "  </kernings>\n</font>\n");
    // The error flag stays set after a failed print, so this one test covers the prints above.
    if (std::ferror(file) != 0) {
        return fail(error, "%s", std::strerror(errno != 0 ? errno : EIO));
    }
    return true;
}

} // namespace sdf
