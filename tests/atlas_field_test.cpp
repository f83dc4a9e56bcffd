// The atlas's glyph fields against a truth made here from the outline alone: FreeType's hard
// rasteriser at 33 x the size (odd, so that each texel centre is a raster pixel's centre),
// and the exact distance from each texel centre to the border of that raster's inside, found
// by measuring to every piece of the border. And a font made by the test with two overlapping
// squares in one glyph: their overlap is inside, not a hole.
#include "font_face.h"
#include "glyph_field.h"
#include "glyph_raster.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sdf;

namespace {

constexpr const char *kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr int32_t kTruthScale = 33;

// A hard raster of the glyph over its box at kTruthScale, made with FreeType directly.
struct Truth {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> inside; // rows from the top
};

Truth truthRaster(const char *path, uint32_t codePoint, int32_t size, const GlyphBox &box) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size * kTruthScale)), 0);
    EXPECT_EQ(FT_Load_Char(face, codePoint, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline_Translate(&face->glyph->outline, FT_Pos{-box.left} * kTruthScale * 64,
                         FT_Pos{-box.bottom} * kTruthScale * 64);
    Truth t = {box.width * kTruthScale, box.height * kTruthScale, {}};
    const int32_t pitch = (t.width + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * t.height, 0);
    FT_Bitmap bitmap = {};
    bitmap.rows = static_cast<unsigned>(t.height);
    bitmap.width = static_cast<unsigned>(t.width);
    bitmap.pitch = pitch;
    bitmap.buffer = bits.data();
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &face->glyph->outline, &bitmap), 0);
    t.inside.resize(static_cast<size_t>(t.width) * t.height);
    for (int32_t y = 0; y < t.height; ++y) {
        for (int32_t x = 0; x < t.width; ++x) {
            t.inside[static_cast<size_t>(y) * t.width + x] =
                (bits[static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return t;
}

// The border of the raster's inside: unit segments between pixels of the two classes, as
// (x0, y0, x1, y1) in raster pixels.
std::vector<float> borderSegments(const Truth &t) {
    std::vector<float> segments;
    const auto in = [&t](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < t.width && y < t.height &&
               t.inside[static_cast<size_t>(y) * t.width + x] != 0;
    };
    for (int32_t y = 0; y <= t.height; ++y) {
        for (int32_t x = 0; x <= t.width; ++x) {
            if (in(x, y) != in(x - 1, y)) {
                segments.insert(segments.end(), {float(x), float(y), float(x), float(y + 1)});
            }
            if (in(x, y) != in(x, y - 1)) {
                segments.insert(segments.end(), {float(x), float(y), float(x + 1), float(y)});
            }
        }
    }
    return segments;
}

// The signed distance of the texel centre (i, j) to the truth's border, in atlas pixels.
double truthDistance(const Truth &t, const std::vector<float> &segments, int32_t i, int32_t j) {
    const double px = (i + 0.5) * kTruthScale;
    const double py = (j + 0.5) * kTruthScale;
    double best = 1e30;
    for (size_t s = 0; s < segments.size(); s += 4) {
        const double ax = segments[s];
        const double ay = segments[s + 1];
        const double bx = segments[s + 2];
        const double by = segments[s + 3];
        const double cx = std::clamp(px, std::min(ax, bx), std::max(ax, bx));
        const double cy = std::clamp(py, std::min(ay, by), std::max(ay, by));
        best = std::min(best, (px - cx) * (px - cx) + (py - cy) * (py - cy));
    }
    const bool inside = t.inside[static_cast<size_t>(static_cast<int32_t>(py)) * t.width +
                                 static_cast<int32_t>(px)] != 0;
    return (inside ? 1 : -1) * std::sqrt(best) / kTruthScale;
}

struct FieldOf {
    GlyphBox box;
    std::vector<uint8_t> grey;
};

FieldOf atlasField(const char *path, uint32_t codePoint, int32_t size, double spread,
                   int32_t oversample) {
    FontFile file;
    Error why = {};
    EXPECT_TRUE(readFontFile(path, 0, file, why)) << why.text;
    FontFace face = {};
    EXPECT_TRUE(openFace(file, face, why)) << why.text;
    const uint32_t glyph = FT_Get_Char_Index(face.face, codePoint);
    GlyphShape shape = {};
    EXPECT_TRUE(loadGlyphShape(face, glyph, shape, why)) << why.text;
    FieldOf f = {};
    EXPECT_TRUE(glyphBoxOf(shape, size, spread, 2048, f.box));
    f.grey.assign(static_cast<size_t>(f.box.width) * f.box.height, 0);
    CoverageField scratch = {};
    EXPECT_TRUE(renderGlyphField(face, glyph, f.box, {size, spread, oversample}, scratch,
                                 {f.grey.data(), f.box.width, 0, 0}, why))
        << why.text;
    closeFace(face);
    return f;
}

struct Accuracy {
    double meanError; // over the texels not clamped, in atlas pixels
    double largestError;
    int32_t texels;
};

Accuracy measure(const char *path, uint32_t codePoint, int32_t size, double spread,
                 int32_t oversample) {
    const FieldOf f = atlasField(path, codePoint, size, spread, oversample);
    const Truth t = truthRaster(path, codePoint, size, f.box);
    const std::vector<float> segments = borderSegments(t);
    Accuracy a = {0, 0, 0};
    for (int32_t j = 0; j < f.box.height; ++j) {
        for (int32_t i = 0; i < f.box.width; ++i) {
            const double truth = truthDistance(t, segments, i, j);
            if (std::abs(truth) > spread - 0.25) {
                continue;
            }
            const double stored =
                (f.grey[static_cast<size_t>(j) * f.box.width + i] - 127.5) / 127.5 * spread;
            const double error = std::abs(stored - truth);
            a.meanError += error;
            a.largestError = std::max(a.largestError, error);
            ++a.texels;
        }
    }
    a.meanError /= std::max(a.texels, 1);
    return a;
}

} // namespace

// Round, straight, thin and crossing strokes, in a sans and a serif face, at the default
// oversampling and at 8. The 8-bit levels alone are off by up to 1/255 of the range (0.016 px
// at spread 4) and 0.008 px on average; the truth's own raster is off by up to 1/66 px. The
// largest errors are near corners, where the raster's pixels (1/N of a texel) round them.
TEST(AtlasField, StoredDistancesAreTheOutlinesAtTheTexelCentres) {
    const struct {
        const char *font;
        uint32_t codePoint;
    } cases[] = {{kDejaVu, 'O'}, {kDejaVu, 'a'},      {kDejaVu, 'W'},      {kDejaVu, '&'},
                 {kDejaVu, 'i'}, {kDejaVuSerif, 'g'}, {kDejaVuSerif, 'S'}, {kDejaVuSerif, 'x'}};
    const struct {
        int32_t oversample;
        double largest;
    } samplings[] = {{kDefaultOversample, 0.2}, {8, 0.15}};
    for (const auto &s : samplings) {
        for (const auto &c : cases) {
            const Accuracy a = measure(c.font, c.codePoint, 32, 4, s.oversample);
            const char glyph = static_cast<char>(c.codePoint);
            EXPECT_GT(a.texels, 100) << c.font << " " << glyph;
            EXPECT_LT(a.meanError, 0.03) << c.font << " " << glyph << " x" << s.oversample;
            EXPECT_LT(a.largestError, s.largest) << c.font << " " << glyph << " x" << s.oversample;
        }
    }
}

// Small and large sizes, a narrow and a wide spread: the texel centres stay on the truth, to
// the 8-bit levels' step (2 x spread / 255) and a little more.
TEST(AtlasField, SizesAndSpreadsKeepTheDistances) {
    const struct {
        int32_t size;
        double spread;
    } cases[] = {{12, 2}, {20, 6}, {64, 8}};
    for (const auto &c : cases) {
        const Accuracy a = measure(kDejaVu, 'e', c.size, c.spread, kDefaultOversample);
        EXPECT_LT(a.meanError, 0.02 + c.spread / 255) << c.size << " " << c.spread;
        EXPECT_LT(a.largestError, 0.2) << c.size << " " << c.spread;
    }
}

// A glyph of two squares that overlap, both drawn clockwise, in a font the test writes with
// fontTools: with the nonzero rule the overlap is inside. Measuring to each contour's segments,
// or filling by even-odd, leaves a hole or an edge through it.
TEST(AtlasField, OverlappingContoursAreFilled) {
    const std::string dir = ::testing::TempDir();
    const std::string font = dir + "/overlap.ttf";
    const std::string script =
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
        "fb = FontBuilder(1000, isTTF=True)\n"
        "fb.setupGlyphOrder(['.notdef', 'A'])\n"
        "fb.setupCharacterMap({0x41: 'A'})\n"
        "def square(p, x0, y0, x1, y1):\n"
        "    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0))\n"
        "    p.closePath()\n"
        "p = TTGlyphPen(None)\n"
        "square(p, 100, 100, 600, 600)\n"
        "square(p, 300, 300, 800, 800)\n"
        "e = TTGlyphPen(None)\n"
        "fb.setupGlyf({'.notdef': e.glyph(), 'A': p.glyph()})\n"
        "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (900, 100)})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
        "fb.setupNameTable({'familyName': 'Overlap', 'styleName': 'Regular'})\n"
        "fb.setupOS2(); fb.setupPost()\n"
        "fb.save('" +
        font + "')\n";
    const std::string scriptPath = dir + "/overlap.py";
    std::FILE *out = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script.c_str(), out);
    std::fclose(out);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + scriptPath).c_str()), 0);

    const int32_t size = 40;
    const double spread = 4;
    // Near the union's corners the raster's pixels (1/N of a texel) round them a little.
    const struct {
        int32_t oversample;
        double tolerance;
    } samplings[] = {{kDefaultOversample, 0.07}, {8, 0.05}};
    for (const auto &s : samplings) {
        const FieldOf f = atlasField(font.c_str(), 'A', size, spread, s.oversample);
        // The squares in atlas pixels (y up): [4, 24] and [12, 32]. Their union's outline, an
        // octagon: the overlap is inside and no edge runs through it.
        const double outline[][2] = {{4, 4},   {24, 4},  {24, 12}, {32, 12},
                                     {32, 32}, {12, 32}, {12, 24}, {4, 24}};
        const auto truth = [&outline](double x, double y) {
            double best = 1e30;
            for (int k = 0; k < 8; ++k) {
                const double *a = outline[k];
                const double *b = outline[(k + 1) % 8];
                const double cx = std::clamp(x, std::min(a[0], b[0]), std::max(a[0], b[0]));
                const double cy = std::clamp(y, std::min(a[1], b[1]), std::max(a[1], b[1]));
                best = std::min(best, std::hypot(x - cx, y - cy));
            }
            const bool inside =
                (x > 4 && x < 24 && y > 4 && y < 24) || (x > 12 && x < 32 && y > 12 && y < 32);
            return inside ? best : -best;
        };
        int32_t compared = 0;
        int32_t deepInOverlap = 0;
        for (int32_t j = 0; j < f.box.height; ++j) {
            for (int32_t i = 0; i < f.box.width; ++i) {
                const double x = f.box.left + i + 0.5;
                const double y = f.box.bottom + f.box.height - j - 0.5;
                const double stored =
                    (f.grey[static_cast<size_t>(j) * f.box.width + i] - 127.5) / 127.5 * spread;
                const double expected = truth(x, y);
                if (std::abs(expected) < spread - 0.25) {
                    EXPECT_NEAR(stored, expected, s.tolerance)
                        << x << " " << y << " x" << s.oversample;
                    ++compared;
                } else if (expected > 0) {
                    EXPECT_GT(stored, spread - 0.25) << x << " " << y;
                    deepInOverlap += (x > 12 && x < 24 && y > 12 && y < 24) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(compared, 300);
        EXPECT_GT(deepInOverlap, 40);
    }
}
