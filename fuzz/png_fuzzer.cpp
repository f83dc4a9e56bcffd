// libFuzzer target: the bytes of a PNG through sdf-export's reading path, from libpng's
// decoding and the size checks to the seeded fields, then for small images the propagation,
// the exact distances, the output rows from both and the error map's rows and summary.
#include "error_map.h"
#include "exact_planes.h"
#include "export_fields.h"
#include "read_png.h"
#include "signed_distance_rows.h"

#include <cstdint>
#include <vector>

namespace {

// A header may claim up to 16384x16384, which the exporter accepts and allocates 4 GiB of
// fields for before the data shows that it is short; libFuzzer would call that an
// out-of-memory finding. Claims above this many pixels are left to the unit tests.
constexpr uint64_t kMostPixels = 1U << 22U;
constexpr int32_t kPropagatedSide = 512;

uint32_t readBig32(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24U | static_cast<uint32_t>(bytes[1]) << 16U |
           static_cast<uint32_t>(bytes[2]) << 8U | bytes[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= 24 &&
        static_cast<uint64_t>(readBig32(data + 16)) * readBig32(data + 20) > kMostPixels) {
        return -1;
    }
    // The input's length picks the channel, so that all three classify across the corpus.
    const Channel channels[] = {Channel::green, Channel::alpha, Channel::luma};
    const PixelRule rule = {channels[size % 3], 128};
    ExportFields fields = {};
    PngError error = {};
    if (!readPng({data, size, nullptr}, rule, false, fields, error)) {
        return 0;
    }
    const ImageClasses classes = imageClasses(fields);
    if (fields.width > kPropagatedSide || fields.height > kPropagatedSide) {
        return 0;
    }
    FieldsError fieldsError = {};
    if (classes == ImageClasses::both && !propagateExportFields(fields, fieldsError)) {
        return 0;
    }
    std::vector<uint8_t> grey(static_cast<size_t>(fields.width));
    std::vector<float> distances(static_cast<size_t>(fields.width));
    std::vector<int64_t> dark(static_cast<size_t>(fields.width));
    std::vector<int64_t> bright(static_cast<size_t>(fields.width));
    ExactPlanes exact = {};
    if (classes == ImageClasses::both && !computeExactPlanes(fields, exact, fieldsError)) {
        return 0;
    }
    SquaredRows propagated = {};
    if (!allocateSquaredRows(fields.width, propagated)) {
        return 0;
    }
    std::vector<uint8_t> map(3 * static_cast<size_t>(fields.width));
    const DistanceSource sources[] = {{&fields, nullptr, classes}, {&fields, &exact, classes}};
    for (int32_t y = 0; y < fields.height; ++y) {
        for (const DistanceSource &source : sources) {
            if (classes == ImageClasses::both) {
                squaredDistanceRow(source, y, dark.data(), bright.data());
            }
            greyRow(classes, fields.width, dark.data(), bright.data(), 3, grey.data());
            distanceRow(classes, fields.width, dark.data(), bright.data(), distances.data());
        }
        if (classes == ImageClasses::both) {
            squaredDistanceRow(sources[0], y, propagated.dark.get(), propagated.bright.get());
        }
        errorMapRow(exact, classes, fields.width, y, propagated, 3, map.data());
    }
    summariseErrors(fields, exact, classes, 3);
    return 0;
}
