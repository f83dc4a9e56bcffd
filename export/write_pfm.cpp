/*
 * Streams signed distances to a PFM through buffers of one row, converting each float to bytes
 * explicitly. The stream is neither flushed nor closed here, so a write error still held in its
 * buffer shows only when the caller does that.
 */
#include "write_pfm.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool failed(WriteError &error) {
    std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
    return false;
}

} // namespace

bool writeDistancesPfm(std::FILE *file, const DistanceSource &source, WriteError &error) {
    const ExportFields &fields = *source.fields;
    const auto width = static_cast<std::size_t>(fields.width);
    const std::unique_ptr<float[]> distances(new (std::nothrow) float[width]);
    const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[4 * width]);
    SquaredRows squared = {};
    if (!distances || !bytes || !allocateSquaredRows(fields.width, squared)) {
        std::snprintf(error.text, sizeof error.text, "not enough memory for a row");
        return false;
    }
    if (std::fprintf(file, "Pf\n%d %d\n-1.0\n", fields.width, fields.height) < 0) {
        return failed(error);
    }
    for (int32_t y = fields.height - 1; y >= 0; --y) {
        // With one class the squared rows stay unset, and distanceRow does not read them.
        if (source.classes == ImageClasses::both) {
            squaredDistanceRow(source, y, squared.dark.get(), squared.bright.get());
        }
        distanceRow(source.classes, fields.width, squared.dark.get(), squared.bright.get(),
                    distances.get());
        for (std::size_t x = 0; x < width; ++x) {
            uint32_t bits = 0;
            std::memcpy(&bits, &distances[x], sizeof bits);
            // Low byte first on every host, as the negative scale in the header declares: 1.0 has
            // the bits 0x3F800000 and is written as 00 00 80 3F.
            for (unsigned i = 0; i < 4; ++i) {
                bytes[4 * x + i] = static_cast<uint8_t>(bits >> (8U * i));
            }
        }
        if (std::fwrite(bytes.get(), 1, 4 * width, file) != 4 * width) {
            return failed(error);
        }
    }
    return true;
}
