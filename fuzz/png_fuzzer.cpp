// libFuzzer target: the bytes of a PNG through sdf-export's reading path, from libpng's
// decoding and the size checks to the seeded fields, then for small images the propagation,
// the exact distances, every row of the outputs through the exporter's own producers, and the
// error map's summary.
#include "centre_rows.h"
#include "error_summary.h"
#include "exact_planes.h"
#include "export_fields.h"
#include "image_limits.h"
#include "read_png.h"
#include "seeding_sink.h"

#include <cstdint>
#include <vector>

using namespace sdf;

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

// Makes every row of the produced image, as a writer would.
void produceAll(const ImageRows &rows, std::vector<uint8_t> &row) {
    for (int32_t y = 0; y < rows.height; ++y) {
        rows.fill(rows.context, y, row.data());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= 24 &&
        static_cast<uint64_t>(readBig32(data + 16)) * readBig32(data + 20) > kMostPixels) {
        return -1;
    }
    // The input's length picks the channel, so that all three classify across the corpus.
    const Channel channels[] = {Channel::green, Channel::alpha, Channel::luma};
    Seeding seeding = {{channels[size % 3], 128}, false, true, kMaximumPixels, 1, {}, {}};
    Error error = {};
    if (!readPng({data, size, nullptr}, seedingSink(seeding), error)) {
        return 0;
    }
    ExportFields &fields = seeding.fields;
    const ImageClasses classes = imageClasses(fields);
    if (fields.pair.width > kPropagatedSide || fields.pair.height > kPropagatedSide) {
        return 0;
    }
    if (classes == ImageClasses::both) {
        propagateExportFields(fields, 1);
        computeExportExactPlanes(fields, 1);
    }
    const ExactPlanes &exact = fields.exact;
    // Room for the widest row of any producer: RGB bytes or floats.
    std::vector<uint8_t> row(4 * static_cast<size_t>(fields.pair.width));
    static GreyLevels levels;
    fillGreyLevels(3, levels);
    const DistanceSource sources[] = {{&fields.pair, nullptr, classes},
                                      {&fields.pair, &exact, classes}};
    for (const DistanceSource &source : sources) {
        const GreyOutput grey = {source, &levels};
        produceAll(greyRows(grey), row);
        produceAll(distanceRows(source), row);
    }
    const ErrorMapOutput map = {&fields.pair, &exact, classes, &levels};
    produceAll(errorMapRows(map), row);
    summariseErrors(fields.pair, exact, classes, 3);
    return 0;
}
