// Deflate is most of the time of writing a field as PNG, and one zlib stream is compressed on one
// thread. So the image is cut into strips of kStripRows rows, each deflated as its own raw deflate
// stream on whichever thread is free. A strip ends with Z_SYNC_FLUSH, which leaves the stream on a
// byte boundary with every match inside the strip, so the strips concatenate into one valid stream;
// the last ends with Z_FINISH. The zlib header goes before the strips and the Adler-32 of all
// filtered bytes, combined strip by strip with adler32_combine, after. The first row of a strip
// is filtered against the last row of the one before, which the strip produces again itself:
// fill only reads its context. The strip height is fixed, so the bytes never depend on the
// number of threads. The main thread writes the strips in order as they complete; at most two
// strips per thread are held, compressed, so memory stays a few strips whatever the image.
#define ZLIB_CONST
#include "write_png.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace sdf {

namespace {

// 128 rows cost at most 0.6 % in size against one stream on the images measured (text at 8192²;
// usually nothing), and give 32 strips to share at 4096².
constexpr int32_t kStripRows = 128;
constexpr int32_t kStripsPerThread = 2;
// zlib counts bytes in 32 bits, and a PNG chunk holds less than 2^31 bytes.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30U;
constexpr std::size_t kMostChunkData = std::size_t{1} << 30U;
constexpr std::size_t kLeastRoom = std::size_t{1} << 12U;
constexpr std::size_t kFirstCapacity = std::size_t{1} << 16U;

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

// One way of filtering and deflating a strip.
struct Candidate {
    uint8_t filter;
    int strategy;
};

// The zlib level and the filters tried on every strip, the smallest result kept.
struct Settings {
    int level;
    int candidateCount;
    Candidate candidates[2];
};

// Measured on grey distance fields of strokes, noise and a line of text at 4096², bytes and
// seconds of writePng on one thread (8 threads in brackets):
//   libpng's default (6, adaptive filter): 2258228, 3936399, 76112 bytes
//   fast     1, Up, RLE:                   2313781 0.085 (0.024), 3878952 0.14 (0.030), 89870 0.023
//   standard 6, Up, filtered:              2031435 0.60 (0.16), 4105109 1.29 (0.31), 78731 0.051
//   9, None or Up per strip:               1721162 19.2 (1.95), 2635051 56 (9.1), 63226 0.31 (0.12)
// Up alone at 9 leaves noise at 3901232; None alone at 9 leaves strokes at 2190995. A pair at
// level 8 is 2-5 % larger in 0.4-0.5x the time, at level 7 5-14 % larger in 0.1-0.15x: small
// is that pair at level 7, still well below standard, in seconds rather than a minute.
// libpng's adaptive filter is never on the size and time frontier for these fields: the Up
// filter turns their flat areas and constant-step ramps into runs.
Settings settingsOf(PngCompression compression) {
    switch (compression) {
    case PngCompression::fast:
        return {1, 1, {{kFilterUp, Z_RLE}, {}}};
    case PngCompression::standard:
        return {6, 1, {{kFilterUp, Z_FILTERED}, {}}};
    case PngCompression::small:
        break;
    }
    return {7, 2, {{kFilterUp, Z_FILTERED}, {kFilterNone, Z_DEFAULT_STRATEGY}}};
}

// zlib's own FLEVEL for the header: only informative, but what zlib itself would write.
uint8_t zlibHeaderLevel(const Settings &settings) {
    if (settings.level < 2) {
        return 0;
    }
    return settings.level < 6 ? 1 : settings.level == 6 ? 2 : 3;
}

struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    std::size_t size;
    std::size_t capacity;
};

bool reserveRoom(Bytes &bytes, std::size_t room) {
    if (bytes.capacity - bytes.size >= room) {
        return true;
    }
    std::size_t capacity = std::max(kFirstCapacity, bytes.capacity);
    while (capacity - bytes.size < room) {
        capacity *= 2;
    }
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[capacity]);
    if (!bigger) {
        return false;
    }
    if (bytes.size > 0) {
        std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
    }
    bytes.data = std::move(bigger);
    bytes.capacity = capacity;
    return true;
}

// One strip, compressed, with what joining it to the others needs.
struct StripOutput {
    Bytes deflated;
    uLong adler; // of the strip's filtered bytes
    std::size_t filteredBytes;
    bool done; // encoded and not yet written
};

// What one thread needs to encode strips: a zlib stream and an output per candidate, and the
// rows. Each row is stored behind a filter-type byte, so that the current row with type None is
// already its filtered form.
struct StripEncoder {
    z_stream streams[2];
    bool begun[2];
    Bytes outputs[2];
    uLong adlers[2];
    std::unique_ptr<uint8_t[]> prior;
    std::unique_ptr<uint8_t[]> current;
    std::unique_ptr<uint8_t[]> up;
};

bool outOfMemory(Error &error) {
    return fail(error, "not enough memory to compress the image");
}

bool beginEncoder(StripEncoder &encoder, const Settings &settings, std::size_t rowBytes,
                  Error &error) {
    for (std::unique_ptr<uint8_t[]> *row : {&encoder.prior, &encoder.current, &encoder.up}) {
        row->reset(new (std::nothrow) uint8_t[rowBytes + 1]);
        if (!*row) {
            return outOfMemory(error);
        }
    }
    for (int c = 0; c < settings.candidateCount; ++c) {
        encoder.streams[c] = {};
        const int result = deflateInit2(&encoder.streams[c], settings.level, Z_DEFLATED, -15, 8,
                                        settings.candidates[c].strategy);
        if (result != Z_OK) {
            return result == Z_MEM_ERROR ? outOfMemory(error)
                                         : fail(error, "zlib refused the compression settings");
        }
        encoder.begun[c] = true;
    }
    return true;
}

void endEncoder(StripEncoder &encoder) {
    for (int c = 0; c < 2; ++c) {
        if (encoder.begun[c]) {
            deflateEnd(&encoder.streams[c]);
            encoder.begun[c] = false;
        }
    }
}

// Deflates size bytes into out, which grows as needed, and then flushes as asked: Z_NO_FLUSH,
// Z_SYNC_FLUSH (everything out, ending on a byte boundary) or Z_FINISH.
bool deflateInto(z_stream &stream, const uint8_t *data, std::size_t size, int flush, Bytes &out,
                 Error &error) {
    for (;;) {
        const std::size_t piece = std::min(size, kMostPerCall);
        const int pieceFlush = piece == size ? flush : Z_NO_FLUSH;
        stream.next_in = data;
        stream.avail_in = static_cast<uInt>(piece);
        for (;;) {
            if (!reserveRoom(out, kLeastRoom)) {
                return outOfMemory(error);
            }
            const std::size_t room = std::min(out.capacity - out.size, kMostPerCall);
            stream.next_out = out.data.get() + out.size;
            stream.avail_out = static_cast<uInt>(room);
            const int result = deflate(&stream, pieceFlush);
            out.size += room - stream.avail_out;
            if (result == Z_STREAM_END) {
                return true;
            }
            if (result != Z_OK) {
                return fail(error, "zlib failed to compress a strip");
            }
            if (pieceFlush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0) {
                break;
            }
        }
        data += piece;
        size -= piece;
        if (size == 0) {
            return true;
        }
    }
}

// Produces, filters and deflates strip number strip of the image into output.
bool encodeStrip(StripEncoder &encoder, const Settings &settings, const ImageRows &rows,
                 std::size_t rowBytes, int32_t strip, int32_t stripCount, StripOutput &output,
                 Error &error) {
    const int32_t first = strip * kStripRows;
    const int32_t count = std::min(kStripRows, rows.height - first);
    const std::size_t filteredBytes = rowBytes + 1;
    for (int c = 0; c < settings.candidateCount; ++c) {
        deflateReset(&encoder.streams[c]);
        encoder.outputs[c].size = 0;
        encoder.adlers[c] = adler32(0, nullptr, 0);
    }
    if (first > 0) {
        rows.fill(rows.context, first - 1, encoder.prior.get() + 1);
    } else {
        std::memset(encoder.prior.get(), 0, rowBytes + 1);
    }
    encoder.current[0] = kFilterNone;
    encoder.up[0] = kFilterUp;
    for (int32_t y = first; y < first + count; ++y) {
        rows.fill(rows.context, y, encoder.current.get() + 1);
        const uint8_t *current = encoder.current.get() + 1;
        const uint8_t *prior = encoder.prior.get() + 1;
        uint8_t *up = encoder.up.get() + 1;
        for (std::size_t x = 0; x < rowBytes; ++x) {
            up[x] = static_cast<uint8_t>(current[x] - prior[x]);
        }
        for (int c = 0; c < settings.candidateCount; ++c) {
            const uint8_t *filtered = settings.candidates[c].filter == kFilterUp
                                          ? encoder.up.get()
                                          : encoder.current.get();
            encoder.adlers[c] = adler32_z(encoder.adlers[c], filtered, filteredBytes);
            if (!deflateInto(encoder.streams[c], filtered, filteredBytes, Z_NO_FLUSH,
                             encoder.outputs[c], error)) {
                return false;
            }
        }
        std::swap(encoder.prior, encoder.current);
        encoder.current[0] = kFilterNone;
    }
    const int flush = strip == stripCount - 1 ? Z_FINISH : Z_SYNC_FLUSH;
    int best = 0;
    for (int c = 0; c < settings.candidateCount; ++c) {
        if (!deflateInto(encoder.streams[c], nullptr, 0, flush, encoder.outputs[c], error)) {
            return false;
        }
        best = encoder.outputs[c].size < encoder.outputs[best].size ? c : best;
    }
    std::swap(output.deflated, encoder.outputs[best]);
    output.adler = encoder.adlers[best];
    output.filteredBytes = filteredBytes * static_cast<std::size_t>(count);
    return true;
}

void putBigEndian(uint32_t value, uint8_t *to) {
    to[0] = static_cast<uint8_t>(value >> 24U);
    to[1] = static_cast<uint8_t>(value >> 16U);
    to[2] = static_cast<uint8_t>(value >> 8U);
    to[3] = static_cast<uint8_t>(value);
}

bool writeBytes(std::FILE *file, const void *data, std::size_t size, Error &error) {
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        return fail(error, "%s", std::strerror(errno));
    }
    return true;
}

// Writes data as chunks of type: one, or several when it is beyond a chunk's limit.
bool writeChunk(std::FILE *file, const char *type, const uint8_t *data, std::size_t size,
                Error &error) {
    do {
        const std::size_t piece = std::min(size, kMostChunkData);
        uint8_t head[8] = {};
        putBigEndian(static_cast<uint32_t>(piece), head);
        std::memcpy(head + 4, type, 4);
        // crc32 of a null buffer is crc32's starting value, not a continuation: IEND has none.
        uLong sum = crc32_z(0, head + 4, 4);
        sum = piece > 0 ? crc32_z(sum, data, piece) : sum;
        uint8_t crc[4] = {};
        putBigEndian(static_cast<uint32_t>(sum), crc);
        if (!writeBytes(file, head, sizeof head, error) || !writeBytes(file, data, piece, error) ||
            !writeBytes(file, crc, sizeof crc, error)) {
            return false;
        }
        data += piece;
        size -= piece;
    } while (size > 0);
    return true;
}

bool writeHead(std::FILE *file, const ImageRows &rows, const Settings &settings, Error &error) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    putBigEndian(static_cast<uint32_t>(rows.width), header);
    putBigEndian(static_cast<uint32_t>(rows.height), header + 4);
    header[8] = 8;                                        // bits per sample
    header[9] = rows.format == PixelFormat::rgb8 ? 2 : 0; // colour type: RGB or grey
    // Compression 0 (deflate), filter method 0, no interlace: the zeros that follow.
    const uint8_t method = 0x78; // deflate with a 32 KiB window
    auto check = static_cast<uint8_t>(zlibHeaderLevel(settings) << 6U);
    check = static_cast<uint8_t>(check + 31 - (method * 256 + check) % 31);
    const uint8_t zlibHeader[2] = {method, check};
    return writeBytes(file, kSignature, sizeof kSignature, error) &&
           writeChunk(file, "IHDR", header, sizeof header, error) &&
           writeChunk(file, "IDAT", zlibHeader, sizeof zlibHeader, error);
}

bool writeStrip(std::FILE *file, const StripOutput &strip, uLong &adler, Error &error) {
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
    return writeChunk(file, "IDAT", strip.deflated.data.get(), strip.deflated.size, error);
}

bool writeTail(std::FILE *file, uLong adler, Error &error) {
    uint8_t trailer[4] = {};
    putBigEndian(static_cast<uint32_t>(adler), trailer);
    if (!writeChunk(file, "IDAT", trailer, sizeof trailer, error) ||
        !writeChunk(file, "IEND", nullptr, 0, error)) {
        return false;
    }
    if (std::fflush(file) != 0) {
        return fail(error, "%s", std::strerror(errno));
    }
    return true;
}

// What the encoding threads and the writing thread share; everything after mutex is guarded
// by it. A strip's slot is slots[strip % slotCount]; a thread takes the next strip only once
// its slot has been written.
struct Pipeline {
    const ImageRows *rows;
    Settings settings;
    std::size_t rowBytes;
    int32_t stripCount;
    StripOutput *slots;
    int32_t slotCount;
    std::mutex mutex{};
    std::condition_variable stripDone{};
    std::condition_variable slotFree{};
    int32_t nextStrip = 0;
    int32_t writtenStrips = 0;
    bool stopping = false;
    bool failed = false;
    Error failure = {};
};

void stopPipeline(Pipeline &pipeline, const Error *failure) {
    {
        const std::lock_guard<std::mutex> lock(pipeline.mutex);
        if (failure != nullptr && !pipeline.failed) {
            pipeline.failed = true;
            pipeline.failure = *failure;
        }
        pipeline.stopping = true;
    }
    pipeline.stripDone.notify_all();
    pipeline.slotFree.notify_all();
}

void runEncoder(Pipeline &pipeline) {
    StripEncoder encoder = {};
    Error error = {};
    bool encoded = beginEncoder(encoder, pipeline.settings, pipeline.rowBytes, error);
    while (encoded) {
        int32_t strip = 0;
        {
            std::unique_lock<std::mutex> lock(pipeline.mutex);
            pipeline.slotFree.wait(lock, [&pipeline] {
                return pipeline.stopping || pipeline.nextStrip >= pipeline.stripCount ||
                       pipeline.nextStrip < pipeline.writtenStrips + pipeline.slotCount;
            });
            if (pipeline.stopping || pipeline.nextStrip >= pipeline.stripCount) {
                break;
            }
            strip = pipeline.nextStrip++;
        }
        StripOutput &slot = pipeline.slots[strip % pipeline.slotCount];
        encoded = encodeStrip(encoder, pipeline.settings, *pipeline.rows, pipeline.rowBytes, strip,
                              pipeline.stripCount, slot, error);
        if (encoded) {
            {
                const std::lock_guard<std::mutex> lock(pipeline.mutex);
                slot.done = true;
            }
            pipeline.stripDone.notify_one();
        }
    }
    endEncoder(encoder);
    if (!encoded) {
        stopPipeline(pipeline, &error);
    }
}

// The writing thread: each strip as it is done, in order.
bool writeStrips(Pipeline &pipeline, std::FILE *file, uLong &adler, Error &error) {
    for (int32_t strip = 0; strip < pipeline.stripCount; ++strip) {
        StripOutput &slot = pipeline.slots[strip % pipeline.slotCount];
        {
            std::unique_lock<std::mutex> lock(pipeline.mutex);
            pipeline.stripDone.wait(lock, [&] { return pipeline.failed || slot.done; });
            if (pipeline.failed) {
                error = pipeline.failure;
                return false;
            }
        }
        if (!writeStrip(file, slot, adler, error)) {
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock(pipeline.mutex);
            slot.done = false;
            pipeline.writtenStrips = strip + 1;
        }
        pipeline.slotFree.notify_all();
    }
    return true;
}

// One thread does everything, strip after strip.
bool encodeAlone(Pipeline &pipeline, std::FILE *file, uLong &adler, Error &error) {
    StripEncoder encoder = {};
    bool written = beginEncoder(encoder, pipeline.settings, pipeline.rowBytes, error);
    for (int32_t strip = 0; written && strip < pipeline.stripCount; ++strip) {
        written = encodeStrip(encoder, pipeline.settings, *pipeline.rows, pipeline.rowBytes, strip,
                              pipeline.stripCount, pipeline.slots[0], error) &&
                  writeStrip(file, pipeline.slots[0], adler, error);
    }
    endEncoder(encoder);
    return written;
}

// Encoding threads, as many as asked and can be started, and this one writing; when not even
// one more thread can be started, this one alone.
bool encodeInParallel(Pipeline &pipeline, int32_t threads, std::FILE *file, uLong &adler,
                      Error &error) {
    std::unique_ptr<std::thread[]> encoders(new (std::nothrow) std::thread[threads]);
    if (!encoders) {
        return encodeAlone(pipeline, file, adler, error);
    }
    int32_t started = 0;
    for (; started < threads; ++started) {
        try {
            encoders[started] = std::thread(runEncoder, std::ref(pipeline));
        } catch (const std::system_error &) {
            break;
        }
    }
    const bool written = started > 0 ? writeStrips(pipeline, file, adler, error)
                                     : encodeAlone(pipeline, file, adler, error);
    if (!written) {
        stopPipeline(pipeline, nullptr);
    }
    for (int32_t t = 0; t < started; ++t) {
        encoders[t].join();
    }
    return written;
}

} // namespace

bool writePng(std::FILE *file, const ImageRows &rows, const PngEncoding &encoding, Error &error) {
    if (rows.format != PixelFormat::grey8 && rows.format != PixelFormat::rgb8) {
        return fail(error, "a PNG holds 8-bit grey or RGB rows only");
    }
    if (rows.width < 1 || rows.height < 1) {
        return fail(error, "a PNG has at least one row and one column");
    }
    const Settings settings = settingsOf(encoding.compression);
    const std::size_t rowBytes =
        (rows.format == PixelFormat::rgb8 ? 3 : 1) * static_cast<std::size_t>(rows.width);
    const int32_t stripCount = (rows.height - 1) / kStripRows + 1;
    const int32_t threads = std::min(std::max(encoding.threads, 1), stripCount);
    const int32_t slotCount = threads > 1 ? kStripsPerThread * threads : 1;
    const std::unique_ptr<StripOutput[]> slots(new (std::nothrow) StripOutput[slotCount]());
    if (!slots) {
        return outOfMemory(error);
    }
    Pipeline pipeline = {&rows, settings, rowBytes, stripCount, slots.get(), slotCount};
    uLong adler = adler32(0, nullptr, 0);
    if (!writeHead(file, rows, settings, error)) {
        return false;
    }
    const bool written = threads > 1 ? encodeInParallel(pipeline, threads, file, adler, error)
                                     : encodeAlone(pipeline, file, adler, error);
    return written && writeTail(file, adler, error);
}

} // namespace sdf
