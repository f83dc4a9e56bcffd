// libFuzzer target: the bytes of a PNG through sdf-export's reading path, from libpng's
// decoding and the size checks to the seeded fields, then the propagation and both output
// rows for small images.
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
    for (int32_t y = 0; y < fields.height; ++y) {
        greyRow(fields, classes, y, 3, grey.data());
        distanceRow(fields, classes, y, distances.data());
    }
    return 0;
}
