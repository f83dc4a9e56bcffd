/*
 * Produces a float image one row at a time, last row first, into one buffer, serialises it into a
 * second and writes it before asking for the next, so memory stays at two rows whatever the
 * height.
 */
#include "write_pfm.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace sdf {

bool writePfm(std::FILE *file, const ImageRows &rows, Error &error) {
    if (rows.format != PixelFormat::float32) {
        return fail(error, "a PFM holds float rows only");
    }
    const auto width = static_cast<std::size_t>(rows.width);
    const std::unique_ptr<float[]> values(new (std::nothrow) float[width]);
    const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[4 * width]);
    if (!values || !bytes) {
        // Counts both buffers, 4 bytes a pixel each.
        return fail(error, "not enough memory for a row of %zu bytes", 8 * width);
    }
    if (std::fprintf(file, "Pf\n%d %d\n-1.0\n", rows.width, rows.height) < 0) {
        return fail(error, "%s", std::strerror(errno));
    }
    for (int32_t y = rows.height - 1; y >= 0; --y) {
        rows.fill(rows.context, y, values.get());
        for (std::size_t x = 0; x < width; ++x) {
            uint32_t bits = 0;
            std::memcpy(&bits, &values[x], sizeof bits);
            for (unsigned i = 0; i < 4; ++i) {
                // Shifting the bits, not copying memory, fixes the order on any host: 1.0f is
                // 0x3F800000 and goes out as 00 00 80 3F, as the header's negative scale declares.
                bytes[4 * x + i] = static_cast<uint8_t>(bits >> (8U * i));
            }
        }
        if (std::fwrite(bytes.get(), 1, 4 * width, file) != 4 * width) {
            return fail(error, "%s", std::strerror(errno));
        }
    }
    return true;
}

} // namespace sdf
