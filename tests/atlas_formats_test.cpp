// The description writers on made-up descriptions: BMFont binary byte for byte as BMFont
// documents it, what each form refuses, and the preview drawn where the layout puts each glyph.
#include "atlas_description.h"
#include "atlas_preview.h"
#include "bmfont_binary.h"
#include "bmfont_text.h"
#include "bmfont_xml.h"
#include "glyph_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace sdf;

namespace {

// A glyph 'A' of 4x3 texels at (2, 1) on a 16x8 page, its pen origin one texel right of the
// box's left and the box's top 5 pixels above the baseline, and a space.
AtlasDescription tinyAtlas() {
    AtlasDescription atlas{};
    atlas.fontName = "Ab";
    atlas.size = 16;
    atlas.spread = 2;
    atlas.yOrigin = YOrigin::bottom;
    atlas.metrics = {1.25, 0.75, -0.25, -0.125, 0.0625}; // line 20, base 12
    atlas.pages = {{"p.png", 16, 8}};
    AtlasGlyph space{};
    space.codepoint = ' ';
    space.advance = 0.25; // 4 px
    AtlasGlyph a{};
    a.codepoint = 'A';
    a.advance = 0.625; // 10 px
    a.hasInk = true;
    a.box = {2, 1, 4, 3};
    a.xOffset = -1;
    a.yOffset = 7;
    a.planeBounds = {-0.5 / 16, 2.5 / 16, 2.5 / 16, 4.5 / 16};
    a.atlasBoundsFromTop = {2.5, 3.5, 5.5, 1.5};
    atlas.glyphs = {space, a};
    atlas.kerning = {{'A', 'A', -0.125}}; // -2 px
    return atlas;
}

std::vector<uint8_t> written(bool (*write)(std::FILE *, const AtlasDescription &, Error &),
                             const AtlasDescription &atlas, bool &ok, Error &error) {
    std::FILE *file = std::tmpfile();
    ok = write(file, atlas, error);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(read);
    std::fclose(file);
    return bytes;
}

TEST(BmfontBinary, HoldsEveryBlockAsBmfontDocumentsIt) {
    bool ok = false;
    Error error{};
    const std::vector<uint8_t> bytes = written(writeBmfontBinary, tinyAtlas(), ok, error);
    ASSERT_TRUE(ok) << error.text;
    const std::vector<uint8_t> expected = {
        'B', 'M', 'F', 3,
        // info: size 16, smooth | unicode, charSet 0, stretchH 100, aa 1, padding 0 0 0 0,
        // spacing 0 0, outline 0, "Ab"
        1, 17, 0, 0, 0, 16, 0, 0xC0, 0, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'A', 'b', 0,
        // common: lineHeight 20, base 12, scaleW 16, scaleH 8, pages 1, not packed, channels
        2, 15, 0, 0, 0, 20, 0, 12, 0, 16, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0,
        // pages
        3, 6, 0, 0, 0, 'p', '.', 'p', 'n', 'g', 0,
        // chars: space (advance 4), 'A' at (2, 1) 4x3, offsets -1 and 7, advance 10
        4, 40, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 15, 65, 0, 0, 0,
        2, 0, 1, 0, 4, 0, 3, 0, 0xFF, 0xFF, 7, 0, 10, 0, 0, 15,
        // kerning pairs: A A -2
        5, 10, 0, 0, 0, 65, 0, 0, 0, 65, 0, 0, 0, 0xFE, 0xFF};
    EXPECT_EQ(bytes, expected);
}

TEST(BmfontText, RoundsKerningHalvesAwayFromZeroAndLeavesOutWhatRoundsToNothing) {
    AtlasDescription atlas = tinyAtlas();
    atlas.kerning = {{'A', 'A', -0.5 / 16}, {'A', ' ', 0.4 / 16}, {' ', 'A', 1.5 / 16}};
    bool ok = false;
    Error error{};
    const std::vector<uint8_t> bytes = written(writeBmfontText, atlas, ok, error);
    ASSERT_TRUE(ok) << error.text;
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("kernings count=2\nkerning first=65 second=65 amount=-1\n"
                        "kerning first=32 second=65 amount=2\n"),
              std::string::npos)
        << text;
}

// What each form cannot hold, refused before a byte is written.
struct Refusal {
    const char *what;
    bool (*write)(std::FILE *, const AtlasDescription &, Error &);
    void (*change)(AtlasDescription &);
};

TEST(BmfontForms, RefuseWhatTheyCannotHoldBeforeWriting) {
    const Refusal refusals[] = {
        {"a quote in a text page name", writeBmfontText,
         [](AtlasDescription &a) { a.pages[0].fileName = "p\".png"; }},
        {"'=' in a text page name", writeBmfontText,
         [](AtlasDescription &a) { a.pages[0].fileName = "p=q.png"; }},
        {"a line break in a text page name", writeBmfontText,
         [](AtlasDescription &a) { a.pages[0].fileName = "p\n.png"; }},
        {"a line break in an XML page name", writeBmfontXml,
         [](AtlasDescription &a) { a.pages[0].fileName = "p\n.png"; }},
        {"bytes that are not UTF-8 in an XML page name", writeBmfontXml,
         [](AtlasDescription &a) { a.pages[0].fileName = "p\xe9.png"; }},
        {"bytes that are not UTF-8 in a text page name", writeBmfontText,
         [](AtlasDescription &a) { a.pages[0].fileName = "p\xe9.png"; }},
        {"a NUL in a binary page name", writeBmfontBinary,
         [](AtlasDescription &a) { a.pages[0].fileName = std::string("p\0.png", 6); }},
        {"binary page names of two lengths", writeBmfontBinary,
         [](AtlasDescription &a) {
             a.pages = {{"a-9.png", 16, 8}, {"a-10.png", 16, 8}};
         }},
        {"text pages of two sizes", writeBmfontText,
         [](AtlasDescription &a) {
             a.pages = {{"a-0.png", 16, 8}, {"a-1.png", 8, 8}};
         }},
        {"XML pages of two sizes", writeBmfontXml,
         [](AtlasDescription &a) {
             a.pages = {{"a-0.png", 16, 8}, {"a-1.png", 16, 4}};
         }},
        {"binary pages of two sizes", writeBmfontBinary,
         [](AtlasDescription &a) {
             a.pages = {{"a-0.png", 16, 8}, {"a-1.png", 16, 16}};
         }},
        {"a binary box past 16 bits", writeBmfontBinary,
         [](AtlasDescription &a) { a.glyphs[1].box.x = 70000; }},
        {"a binary offset past 16 bits", writeBmfontBinary,
         [](AtlasDescription &a) { a.glyphs[1].yOffset = -40000; }},
        {"a CSV glyph on a page that is not there", writeGlyphCsv,
         [](AtlasDescription &a) { a.glyphs[1].page = 1; }},
    };
    for (const Refusal &refusal : refusals) {
        AtlasDescription atlas = tinyAtlas();
        refusal.change(atlas);
        bool ok = true;
        Error error{};
        const std::vector<uint8_t> bytes = written(refusal.write, atlas, ok, error);
        EXPECT_FALSE(ok) << refusal.what;
        EXPECT_NE(error.text[0], '\0') << refusal.what;
        if (refusal.write != writeGlyphCsv) {
            EXPECT_TRUE(bytes.empty()) << refusal.what << ": " << bytes.size() << " bytes written";
        }
    }
}

TEST(BmfontForms, KeepFaceNamesTheirFormatCannotQuoteReadable) {
    AtlasDescription atlas = tinyAtlas();
    atlas.fontName = std::string("A\"b=c\n\xff<&>");
    bool ok = false;
    Error error{};
    const std::vector<uint8_t> text = written(writeBmfontText, atlas, ok, error);
    ASSERT_TRUE(ok) << error.text;
    EXPECT_NE(std::string(text.begin(), text.end()).find("info face=\"A_b_c__<&>\" size=16 "),
              std::string::npos);
    const std::vector<uint8_t> xml = written(writeBmfontXml, atlas, ok, error);
    ASSERT_TRUE(ok) << error.text;
    EXPECT_NE(std::string(xml.begin(), xml.end())
                  .find("<info face=\"A&quot;b=c__&lt;&amp;&gt;\" size=\"16\" "),
              std::string::npos);
}

// The preview of "OO", O a disk of radius 6 texels centred on a 24x24 page whose every texel
// holds the disk's true distance: the fill, outline and ground must sit where the layout puts
// each disk, the second one moved by the advance and the kerning.
struct DiskAtlas {
    AtlasDescription atlas;
    std::vector<PagePixels> pages;
};

constexpr double kRadius = 6;
constexpr int32_t kSide = 24;
constexpr int32_t kSize = 20;
constexpr double kSpread = 4;

DiskAtlas diskAtlas() {
    DiskAtlas disk{};
    AtlasDescription &atlas = disk.atlas;
    atlas.fontName = "Disk";
    atlas.size = kSize;
    atlas.spread = kSpread;
    atlas.yOrigin = YOrigin::bottom;
    atlas.metrics = {1.5, 1.0, -0.5, 0, 0};
    atlas.pages = {{"d.png", kSide, kSide}};
    AtlasGlyph o{};
    o.codepoint = 'O';
    o.advance = 1.0;
    o.hasInk = true;
    o.box = {0, 0, kSide, kSide};
    // The box's left texel edge 2 px left of the pen, its top 20 px above the baseline.
    o.planeBounds = {-1.5 / kSize, -3.5 / kSize, 21.5 / kSize, 19.5 / kSize};
    o.atlasBoundsFromTop = {0.5, kSide - 0.5, kSide - 0.5, 0.5};
    atlas.glyphs = {o};
    atlas.kerning = {{'O', 'O', -0.25}};
    PagePixels page{kSide, kSide, std::vector<uint8_t>(static_cast<size_t>(kSide) * kSide)};
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const double d = kRadius - std::hypot(x + 0.5 - 12, y + 0.5 - 12);
            page.grey[static_cast<size_t>(y) * kSide + x] = static_cast<uint8_t>(
                std::lround(std::clamp(127.5 + 127.5 * d / kSpread, 0.0, 255.0)));
        }
    }
    disk.pages = {page};
    return disk;
}

int red(const PreviewImage &image, double x, double y) {
    return image.rgb[3 * (static_cast<size_t>(y) * image.width + static_cast<size_t>(x))];
}

TEST(AtlasPreview, DrawsEachGlyphWhereTheLayoutPutsItAsAShaderWould) {
    const DiskAtlas disk = diskAtlas();
    PreviewImage image{};
    Error error{};
    ASSERT_TRUE(renderPreview(disk.atlas, disk.pages, "OO", image, error)) << error.text;
    const double margin = 16;
    // The disk's centre is 12 texels into the box, whose left edge is 2 px left of the pen and
    // whose top is 20 px above the baseline, 20 px (the ascender) below the line's top.
    double lineTop = margin;
    for (const double scale : {1.0, 3.0}) {
        const double centreY = lineTop + (20 - 20 + 12) * scale;
        for (const double pen : {0.0, 0.75 * kSize}) {
            const double centreX = margin + (pen - 2 + 12) * scale;
            EXPECT_GT(red(image, centreX, centreY), 240) << "fill, scale " << scale;
            // Between the edge and the outline's cut (half the spread outside it).
            EXPECT_LT(red(image, centreX, centreY - (kRadius + 1) * scale), 30)
                << "outline, scale " << scale << ", pen " << pen;
            EXPECT_LT(red(image, centreX, centreY + (kRadius + 1) * scale), 30)
                << "outline, scale " << scale << ", pen " << pen;
            // Past the outline: the ground.
            EXPECT_NEAR(red(image, centreX, centreY - (kRadius + 3) * scale), 46, 2)
                << "ground, scale " << scale << ", pen " << pen;
        }
        lineTop += 1.5 * kSize * scale + margin;
    }
    // At three times the size the edge still spans one screen pixel: going up from the first
    // disk's centre, the fill (red 16 to 250) falls from full to none within one pixel, at the
    // radius.
    const double centreX = margin + 10 * 3;
    const double centreY = margin + 1.5 * kSize + margin + 12 * 3;
    int partial = 0;
    double edge = 0;
    for (int step = 0; step < (kRadius + 1) * 3; ++step) {
        const int value = red(image, centreX, centreY - step);
        partial += value > 18 && value < 248 ? 1 : 0;
        if (edge == 0 && value < (250 + 16) / 2) {
            edge = step;
        }
    }
    EXPECT_LE(partial, 1);
    EXPECT_NEAR(edge, kRadius * 3, 1.0);
}

// How many rows of the picture hold some fill.
int32_t filledRows(const PreviewImage &image) {
    int32_t rows = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        bool filled = false;
        for (int32_t x = 0; x < image.width && !filled; ++x) {
            filled = red(image, x, y) > 240;
        }
        rows += filled ? 1 : 0;
    }
    return rows;
}

TEST(AtlasPreview, BreaksAWordLongerThanALineBetweenItsGlyphs) {
    const DiskAtlas disk = diskAtlas();
    // 150 disks without a space, 0.75 em = 15 px apart: 2250 px at the size, 6750 at 3x.
    const std::string text(150, 'O');
    PreviewImage image{};
    Error error{};
    ASSERT_TRUE(renderPreview(disk.atlas, disk.pages, text, image, error)) << error.text;
    EXPECT_LE(image.width, 1200 + 2 * 16 + kSize);
    // Lines of at most 1200 px: 2 lines at the size and 6 at 3x, each disk 12 px (36) tall.
    EXPECT_NEAR(filledRows(image), 2 * 12 + 6 * 36, 8);
}

TEST(AtlasPreview, DrawsTheAtlasOwnGlyphsWhenItHoldsNoneOfTheText) {
    const DiskAtlas disk = diskAtlas();
    PreviewImage image{};
    Error error{};
    ASSERT_TRUE(renderPreview(disk.atlas, disk.pages, "xyz", image, error)) << error.text;
    // One disk at each size.
    EXPECT_NEAR(filledRows(image), 12 + 36, 4);
}

TEST(AtlasPreview, RefusesPagesThatDoNotMatchTheDescription) {
    DiskAtlas disk = diskAtlas();
    disk.pages[0].height = 12;
    disk.pages[0].grey.resize(static_cast<size_t>(kSide) * 12);
    PreviewImage image{};
    Error error{};
    EXPECT_FALSE(renderPreview(disk.atlas, disk.pages, "O", image, error));
    disk.pages.clear();
    EXPECT_FALSE(renderPreview(disk.atlas, disk.pages, "O", image, error));
}

} // namespace
