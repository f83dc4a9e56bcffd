// How well sdf-atlas's stored fields give back the outlines they were made from: the accuracy
// goals of `make bench` (a measurement, not a test), with a truth from the outline alone.
//
// Truth: each glyph's outline rasterised hard (FreeType's monochrome rasteriser, no hinting) at
// FACTOR x the atlas size on the glyph's box, and OpenCV's precise Euclidean transform of it:
// a fine pixel's signed distance is +(D - 1/2) inside, -(D - 1/2) outside, D the distance to the
// nearest fine pixel of the other class; the true distance at a texel centre (a fine pixel
// corner) is the mean of its four fine pixels, in atlas pixels.
//
// Stored value: wherever the stored grey is not clamped (0 < v < 255), |decoded - true|, the
// decoded distance d = (v / 255 - 1/2) x 2 x spread.
// Edge: the field sampled bilinearly at every fine pixel centre of the box and cut at half
// (v >= 127.5), as a shader draws it; its boundary (on pixels with an off 4-neighbour) against
// the truth's, the mean distance from each boundary pixel to the other boundary, both ways, in
// atlas pixels. The same for the best an 8-bit field can do: the true distance at the texel
// centres stored as round(127.5 + 127.5 d / spread), clamped.
//
// Usage: atlas_accuracy FONT ATLAS.json FACTOR   prints one line of means over the glyphs, and
//                                               the glyph whose edge is furthest over its best
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Page {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> grey;
};

bool readPage(const std::string &path, Page &page) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_GRAY;
    page.width = static_cast<int32_t>(image.width);
    page.height = static_cast<int32_t>(image.height);
    page.grey.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, page.grey.data(), 0, nullptr) != 0;
}

// The box's grey levels bilinearly at (u, v) in texels from its top-left corner, clamped at
// the box's border.
double bilinear(const std::vector<double> &field, int32_t width, int32_t height, double u,
                double v) {
    const double x = std::clamp(u - 0.5, 0.0, width - 1.0);
    const double y = std::clamp(v - 0.5, 0.0, height - 1.0);
    const auto x0 = std::min(static_cast<int32_t>(x), width - 2);
    const auto y0 = std::min(static_cast<int32_t>(y), height - 2);
    const double fx = x - x0;
    const double fy = y - y0;
    const auto at = [&](int32_t i, int32_t j) { return field[static_cast<size_t>(j) * width + i]; };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

cv::Mat boundary(const cv::Mat &on) {
    cv::Mat edge = cv::Mat::zeros(on.size(), CV_8U);
    for (int y = 0; y < on.rows; ++y) {
        for (int x = 0; x < on.cols; ++x) {
            if (on.at<uint8_t>(y, x) == 0) {
                continue;
            }
            const bool offNeighbour =
                x == 0 || y == 0 || x == on.cols - 1 || y == on.rows - 1 ||
                on.at<uint8_t>(y, x - 1) == 0 || on.at<uint8_t>(y, x + 1) == 0 ||
                on.at<uint8_t>(y - 1, x) == 0 || on.at<uint8_t>(y + 1, x) == 0;
            edge.at<uint8_t>(y, x) = offNeighbour ? 1 : 0;
        }
    }
    return edge;
}

// The mean of the two boundaries' mean distances to each other, in fine pixels.
double boundaryDistance(const cv::Mat &a, const cv::Mat &b) {
    const auto meanTo = [](const cv::Mat &from, const cv::Mat &to) {
        cv::Mat notTo = 1 - to;
        cv::Mat distance;
        cv::distanceTransform(notTo, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        double sum = 0;
        int64_t count = 0;
        for (int y = 0; y < from.rows; ++y) {
            for (int x = 0; x < from.cols; ++x) {
                if (from.at<uint8_t>(y, x) != 0) {
                    sum += distance.at<float>(y, x);
                    ++count;
                }
            }
        }
        return count == 0 ? 0.0 : sum / static_cast<double>(count);
    };
    return (meanTo(a, b) + meanTo(b, a)) / 2;
}

// The box sampled at every fine pixel centre and cut at half.
cv::Mat cutAtHalf(const std::vector<double> &field, int32_t width, int32_t height, int32_t factor) {
    cv::Mat on(height * factor, width * factor, CV_8U);
    for (int y = 0; y < on.rows; ++y) {
        for (int x = 0; x < on.cols; ++x) {
            const double value =
                bilinear(field, width, height, (x + 0.5) / factor, (y + 0.5) / factor);
            on.at<uint8_t>(y, x) = value >= 127.5 ? 1 : 0;
        }
    }
    return on;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: atlas_accuracy FONT ATLAS.json FACTOR\n");
        return 2;
    }
    const std::string jsonPath = argv[2];
    const int32_t factor = std::atoi(argv[3]);
    std::ifstream in(jsonPath);
    const nlohmann::json atlas = nlohmann::json::parse(in, nullptr, false);
    if (atlas.is_discarded() || factor < 2 || factor % 2 != 0) {
        std::fprintf(stderr, "atlas_accuracy: unreadable %s or odd factor\n", jsonPath.c_str());
        return 1;
    }
    const std::string dir = jsonPath.substr(0, jsonPath.find_last_of('/') + 1);
    const int32_t size = atlas["atlas"]["size"];
    const double spread = atlas["atlas"]["distanceRange"].get<double>() / 2;
    const bool fromTop = atlas["atlas"]["yOrigin"] == "top";
    std::vector<Page> pages;
    for (const auto &page : atlas["atlas"]["pages"]) {
        pages.emplace_back();
        if (!readPage(dir + page["file"].get<std::string>(), pages.back())) {
            std::fprintf(stderr, "atlas_accuracy: cannot read a page of %s\n", jsonPath.c_str());
            return 1;
        }
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size * factor)) != 0) {
        std::fprintf(stderr, "atlas_accuracy: cannot open %s\n", argv[1]);
        return 1;
    }

    double edgeStored = 0;
    double edgeBest = 0;
    double worstOver = -1;
    uint32_t worstGlyph = 0;
    double valueError = 0;
    double bestValueError = 0;
    int64_t values = 0;
    int32_t glyphs = 0;
    for (const auto &glyph : atlas["glyphs"]) {
        if (!glyph.contains("atlasBounds")) {
            continue;
        }
        const auto &a = glyph["atlasBounds"];
        const auto &plane = glyph["planeBounds"];
        const Page &page = pages[glyph.value("page", 0)];
        const auto width = static_cast<int32_t>(
            std::lround(a["right"].get<double>() - a["left"].get<double>() + 1));
        const auto height = static_cast<int32_t>(
            std::lround(std::abs(a["top"].get<double>() - a["bottom"].get<double>()) + 1));
        const auto left = static_cast<int32_t>(std::lround(a["left"].get<double>() - 0.5));
        const double topEdge =
            fromTop ? a["top"].get<double>() - 0.5 : page.height - a["top"].get<double>() - 0.5;
        const auto top = static_cast<int32_t>(std::lround(topEdge));

        // The outline on the box at FACTOR x: the box's left and bottom texel edges, in pixels
        // at the atlas size from the pen on the baseline, at the fine bitmap's origin.
        const FT_UInt index = FT_Get_Char_Index(face, glyph["unicode"].get<FT_ULong>());
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            continue;
        }
        const double boxLeft = plane["left"].get<double>() * size - 0.5;
        const double boxBottom = plane["bottom"].get<double>() * size - 0.5;
        FT_Outline_Translate(&face->glyph->outline, -std::lround(boxLeft * factor * 64),
                             -std::lround(boxBottom * factor * 64));
        const int32_t fineWidth = width * factor;
        const int32_t fineHeight = height * factor;
        std::vector<uint8_t> bits(static_cast<size_t>((fineWidth + 7) / 8) * fineHeight, 0);
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(fineHeight);
        bitmap.width = static_cast<unsigned>(fineWidth);
        bitmap.pitch = (fineWidth + 7) / 8;
        bitmap.buffer = bits.data();
        bitmap.num_grays = 2;
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        FT_Outline_Get_Bitmap(library, &face->glyph->outline, &bitmap);
        cv::Mat on(fineHeight, fineWidth, CV_8U);
        for (int y = 0; y < fineHeight; ++y) {
            for (int x = 0; x < fineWidth; ++x) {
                on.at<uint8_t>(y, x) =
                    (bits[static_cast<size_t>(y) * bitmap.pitch + x / 8] >> (7 - x % 8)) & 1U;
            }
        }
        cv::Mat off = 1 - on;
        cv::Mat toOff;
        cv::Mat toOn;
        cv::distanceTransform(on, toOff, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        cv::distanceTransform(off, toOn, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        const auto fine = [&](int x, int y) {
            return on.at<uint8_t>(y, x) != 0 ? toOff.at<float>(y, x) - 0.5
                                             : -(toOn.at<float>(y, x) - 0.5);
        };

        std::vector<double> stored(static_cast<size_t>(width) * height);
        std::vector<double> best(stored.size());
        for (int32_t j = 0; j < height; ++j) {
            for (int32_t i = 0; i < width; ++i) {
                const int cx = (2 * i + 1) * factor / 2;
                const int cy = (2 * j + 1) * factor / 2;
                const double truth =
                    (fine(cx - 1, cy - 1) + fine(cx, cy - 1) + fine(cx - 1, cy) + fine(cx, cy)) /
                    4 / factor;
                const double v = page.grey[static_cast<size_t>(top + j) * page.width + (left + i)];
                const double ideal =
                    std::clamp(std::round(127.5 + 127.5 * truth / spread), 0.0, 255.0);
                const size_t at = static_cast<size_t>(j) * width + i;
                stored[at] = v;
                best[at] = ideal;
                if (v > 0 && v < 255) {
                    valueError += std::abs((v / 255 - 0.5) * 2 * spread - truth);
                    bestValueError += std::abs((ideal / 255 - 0.5) * 2 * spread - truth);
                    ++values;
                }
            }
        }
        const cv::Mat truthEdge = boundary(on);
        const double glyphStored =
            boundaryDistance(boundary(cutAtHalf(stored, width, height, factor)), truthEdge) /
            factor;
        const double glyphBest =
            boundaryDistance(boundary(cutAtHalf(best, width, height, factor)), truthEdge) / factor;
        edgeStored += glyphStored;
        edgeBest += glyphBest;
        if (glyphStored - glyphBest > worstOver) {
            worstOver = glyphStored - glyphBest;
            worstGlyph = glyph["unicode"].get<uint32_t>();
        }
        ++glyphs;
    }
    if (glyphs == 0 || values == 0) {
        std::fprintf(stderr, "atlas_accuracy: no glyph measured\n");
        return 1;
    }
    std::printf("%-22s %3d glyphs  edge %.4f px (best 8-bit %.4f, over it %+.4f; goal <= 0.005)  "
                "stored value %.4f px (8-bit rounding alone %.4f; goal <= 0.02)  "
                "worst glyph U+%04X %+.4f\n",
                std::strrchr(argv[1], '/') != nullptr ? std::strrchr(argv[1], '/') + 1 : argv[1],
                glyphs, edgeStored / glyphs, edgeBest / glyphs, (edgeStored - edgeBest) / glyphs,
                valueError / static_cast<double>(values),
                bestValueError / static_cast<double>(values), worstGlyph, worstOver);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
