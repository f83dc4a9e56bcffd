// Deflate is most of the time of writing a field as PNG, and one deflate stream is compressed
// on one thread. So the image is cut into strips of kStripRows rows, each deflated as its own raw
// deflate stream on whichever thread is free, by zlib or by libdeflate, whichever gives the smaller
// file in less time for the compression asked (measured below). zlib ends a strip with
// Z_SYNC_FLUSH, which leaves the stream on a byte boundary with every match inside the strip;
// libdeflate compresses a strip whole into a complete stream, whose final block is made not final
// and followed by an empty stored block (makeJoinable), which is what a sync flush ends with. So
// the strips concatenate into one valid stream; the last is left final. The zlib header goes
// in front of the first strip and the Adler-32 of all filtered bytes, combined strip by strip
// with adler32_combine, after the last. The first row of a strip is filtered against the last
// row of the one before, which the strip produces again itself: fill only reads its context.
// The strip height is fixed, so the bytes never depend on the number of threads. The main
// thread writes the strips in order as they complete; at most two strips per thread are held,
// compressed, so memory stays a few strips whatever the image. The compressors and buffers
// live in a workspace that a caller may keep from image to image. Where a strip's way is chosen
// by an estimate rather than by trying each, its first rows are counted both ways while they go
// to the way the thread's strip before took; that way goes on if chosen, else the chosen one
// begins the strip afresh. Every way uses the same buffers, and none holds rows for another.
#define ZLIB_CONST
#include "write_png.h"

#include "deflate_end.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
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
// The rows at the top of a strip from which its estimate chooses how the strip is deflated.
constexpr int32_t kEstimateRows = 8;
// zlib counts bytes in 32 bits, and a PNG chunk holds less than 2^31 bytes.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30U;
constexpr std::size_t kMostChunkData = std::size_t{1} << 30U;
constexpr std::size_t kLeastRoom = std::size_t{1} << 12U;
constexpr std::size_t kFirstCapacity = std::size_t{1} << 16U;

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

enum class Engine { zlib, libdeflate };

// One way of filtering and deflating a strip: zlib's level and strategy, or libdeflate's level.
struct Candidate {
    uint8_t filter;
    Engine engine;
    int level;
    int strategy;
};

// How a strip's candidate is chosen: all of them deflated and the smallest kept, or the one
// whose filtered bytes look the cheaper by their entropy (fewerBitsByEstimate), deflating only
// that one.
enum class Choice { smallest, estimated };

// The filters tried on every strip, how one is kept, and the level the zlib header names.
struct Settings {
    int headerLevel;
    int candidateCount;
    Candidate candidates[2];
    Choice choice;
};

bool operator==(const Candidate &a, const Candidate &b) {
    return a.filter == b.filter && a.engine == b.engine && a.level == b.level &&
           a.strategy == b.strategy;
}

bool operator==(const Settings &a, const Settings &b) {
    return a.headerLevel == b.headerLevel && a.candidateCount == b.candidateCount &&
           a.candidates[0] == b.candidates[0] && a.candidates[1] == b.candidates[1] &&
           a.choice == b.choice;
}

// Measured on grey distance fields of strokes, noise and a line of text at 4096², bytes and
// seconds of deflating the strips on one core (libdeflate 1.14, zlib 1.2.13):
//   zlib 1, Up, RLE:            2313326 0.14, 3878497 0.17, 89416 0.019
//   zlib 1, None, RLE:          7963308 0.13, 3102952 0.19, 277076 0.025
//   zlib 1, Up, memLevel 9 RLE: 2326679 0.14, 3870029 0.18, 90012 0.025
//   zlib 1, Up, default:        3030231 0.15, 4937734 0.17, 165016 0.020
//   zlib, Up, Huffman only:     3283576 0.15, 3741108 0.095, 2153293 0.089
//   zlib 1, Paeth, RLE:         2608389 0.11, 3940431 0.16, 100069 0.020
//   libdeflate 1, Up:           2452778 0.086, 4454818 0.073, 96692 0.049
//   libdeflate 1, None:         3381472 0.071, 3232859 0.073, 106091 0.052
//   libdeflate 2, Up:           2337660 0.12, 4351014 0.15, 90001 0.024
//   libdeflate 3, Up:           2254443 0.11, 4109573 0.17, 86276 0.024
//   zlib 6, Up, filtered:       2030981 0.99, 4104654 1.9,  78276 0.067
//   libdeflate 7, Up:           1966110 0.54, 4001049 1.1,  75556 0.042
//   zlib 7 pair (Up, None):     1955061 2.2,  2772082 5.9,  76182 0.15
//   libdeflate 8 Up, 7 None:    1856942 1.9,  2764354 4.3,  73266 0.12
// (joining libdeflate's strips adds 0.01-0.04 s to walk their codes). No one way is the fast
// one everywhere: zlib's run-length matches on Up are the fastest at their size on ramps and flat
// areas (strokes, text), where libdeflate's fast levels are larger or, on long runs, slower;
// on noise the unfiltered bytes take fewer values than their differences, and libdeflate 1 on
// them is 17 % smaller and twice as fast. So fast takes, strip by strip, Up with zlib's runs or
// None with libdeflate 1, whichever leaves the fewer bits of order-0 entropy in the strip's first
// eight rows (which picks the smaller of the two in every strip of the noise and the strokes at
// 4096², all but one of 64 at 8192², and Up on the text, where None would be 4 % smaller but
// 2.5 times slower; sampling every eighth row of the strip instead chose the same everywhere).
// Holding the whole strip both ways to estimate it made the text at 8192² about 5 % slower with
// every core. Holding the eight rows both ways took 128 KiB a thread (2.7 MiB of peak memory
// with 15 threads at 8192²); counting them as they go to the way of the strip before, produced
// a second time only where the way changes, holds nothing and costs 0.1-0.4 % fewer
// instructions on the three fields (1 % more on bands of noise and strokes whose way changes
// at most strips, zlib having taken eight rows of noise for nothing).
// libdeflate's level 7 is smaller and about twice as fast as zlib's 6; the pair at libdeflate
// 8 and 7 is smaller than zlib's pair at 7 in less time. Levels 10-12 (near-optimal parsing)
// are 15-20 % smaller still, but take 10 s and more at 4096². Up alone leaves noise 45 %
// larger, None alone strokes 20 %. libpng's adaptive filter is never on the size and time
// frontier for these fields: the Up filter turns their flat areas and constant-step ramps
// into runs.
Settings settingsOf(PngCompression compression) {
    switch (compression) {
    case PngCompression::fast:
        return {1,
                2,
                {{kFilterUp, Engine::zlib, 1, Z_RLE}, {kFilterNone, Engine::libdeflate, 1, 0}},
                Choice::estimated};
    case PngCompression::standard:
        return {7, 1, {{kFilterUp, Engine::libdeflate, 7, 0}, {}}, Choice::smallest};
    case PngCompression::small:
        break;
    }
    return {8,
            2,
            {{kFilterUp, Engine::libdeflate, 8, 0}, {kFilterNone, Engine::libdeflate, 7, 0}},
            Choice::smallest};
}

// zlib's own FLEVEL for the header: only informative, but what zlib itself would write.
uint8_t zlibHeaderLevel(const Settings &settings) {
    if (settings.headerLevel < 2) {
        return 0;
    }
    return settings.headerLevel < 6 ? 1 : settings.headerLevel == 6 ? 2 : 3;
}

struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    std::size_t size;
    std::size_t capacity;
};

// Makes room for room more bytes, keeping what is held.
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

// Makes the capacity at least size, with nothing held: exactly size when it grows, for a buffer
// whose full size is known (a whole strip, a compressor's bound), so that it is neither copied
// on the way nor given room that it never uses.
bool reserveExactly(Bytes &bytes, std::size_t size) {
    bytes.size = 0;
    if (bytes.capacity >= size) {
        return true;
    }
    bytes.capacity = 0;
    bytes.data.reset(new (std::nothrow) uint8_t[size]);
    if (!bytes.data) {
        return false;
    }
    bytes.capacity = size;
    return true;
}

// One strip, compressed, with what joining it to the others needs.
struct StripOutput {
    Bytes deflated;
    uint32_t adler; // of the strip's filtered bytes
    std::size_t filteredBytes;
    bool done; // encoded and not yet written
};

// What one thread needs to encode strips: per candidate a zlib stream or a libdeflate
// compressor, each set up the first time a strip takes that candidate, the filtered strip a
// libdeflate compressor takes whole, and an output (the first of each for every candidate where
// only one encodes a strip: bufferOf); and the rows. Each row is stored behind a filter-type byte,
// so that the current row with type None is already its filtered form. Kept from strip to strip
// and, in a workspace, from image to image: begun again only for other settings, its buffers
// grown only for wider rows or larger strips.
struct StripEncoder {
    Settings settings;
    bool ready;
    z_stream streams[2];
    bool begun[2];
    libdeflate_compressor *compressors[2];
    Bytes filtered[2];
    Bytes outputs[2];
    uint32_t adlers[2];
    int lastChosen; // the candidate of the last strip whose way was estimated
    std::size_t rowCapacity;
    std::unique_ptr<uint8_t[]> prior;
    std::unique_ptr<uint8_t[]> current;
    std::unique_ptr<uint8_t[]> up;
};

bool outOfMemory(Error &error) {
    return fail(error, "not enough memory to compress the image");
}

void endEncoder(StripEncoder &encoder) {
    for (int c = 0; c < 2; ++c) {
        if (encoder.begun[c]) {
            deflateEnd(&encoder.streams[c]);
            encoder.begun[c] = false;
        }
        if (encoder.compressors[c] != nullptr) {
            libdeflate_free_compressor(encoder.compressors[c]);
            encoder.compressors[c] = nullptr;
        }
    }
    encoder.ready = false;
}

// The held strip and the output that candidate c uses: its own where every candidate encodes
// the strip, the first otherwise.
int bufferOf(const Settings &settings, int c) {
    return settings.choice == Choice::estimated ? 0 : c;
}

bool beginEncoder(StripEncoder &encoder, const Settings &settings, std::size_t rowBytes,
                  Error &error) {
    if (encoder.rowCapacity < rowBytes + 1) {
        encoder.rowCapacity = 0;
        for (std::unique_ptr<uint8_t[]> *row : {&encoder.prior, &encoder.current, &encoder.up}) {
            row->reset(new (std::nothrow) uint8_t[rowBytes + 1]);
            if (!*row) {
                return outOfMemory(error);
            }
        }
        encoder.rowCapacity = rowBytes + 1;
    }
    if (encoder.ready && encoder.settings == settings) {
        return true;
    }
    endEncoder(encoder);
    encoder.settings = settings;
    encoder.lastChosen = 0;
    encoder.ready = true;
    return true;
}

// Makes candidate c ready for a strip: its zlib stream begun or reset, or its libdeflate
// compressor made; its output and held strip emptied, the held strip given room for all of
// the strip's filtered bytes and a zlib stream's output room for zlib's bound on them, so that
// it is not copied as it grows (libdeflate's output gets its bound in compressWhole). Room that
// is never written costs no memory: the pages of a large block are only backed once touched.
bool prepareCandidate(StripEncoder &encoder, int c, std::size_t stripBytes, Error &error) {
    const Candidate &candidate = encoder.settings.candidates[c];
    const int b = bufferOf(encoder.settings, c);
    encoder.outputs[b].size = 0;
    encoder.adlers[c] = libdeflate_adler32(0, nullptr, 0);
    if (candidate.engine == Engine::libdeflate) {
        if (encoder.compressors[c] == nullptr) {
            encoder.compressors[c] = libdeflate_alloc_compressor(candidate.level);
        }
        if (encoder.compressors[c] == nullptr || !reserveExactly(encoder.filtered[b], stripBytes)) {
            return outOfMemory(error);
        }
        return true;
    }
    if (encoder.begun[c]) {
        if (deflateReset(&encoder.streams[c]) != Z_OK) {
            return fail(error, "zlib failed to compress a strip");
        }
    } else {
        encoder.streams[c] = {};
        const int result = deflateInit2(&encoder.streams[c], candidate.level, Z_DEFLATED, -15, 8,
                                        candidate.strategy);
        if (result != Z_OK) {
            return result == Z_MEM_ERROR ? outOfMemory(error)
                                         : fail(error, "zlib refused the compression settings");
        }
        encoder.begun[c] = true;
    }
    const std::size_t bound = deflateBound(&encoder.streams[c], static_cast<uLong>(stripBytes));
    return reserveExactly(encoder.outputs[b], bound + kLeastRoom) || outOfMemory(error);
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

// Compresses the filtered strip whole into out; unless it is the image's last, makes the
// stream one that the next strip continues.
bool compressWhole(libdeflate_compressor *compressor, const Bytes &filtered, bool last, Bytes &out,
                   Error &error) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, filtered.size);
    if (!reserveExactly(out, bound + kJoinRoom)) {
        return outOfMemory(error);
    }
    const std::size_t size = libdeflate_deflate_compress(compressor, filtered.data.get(),
                                                         filtered.size, out.data.get(), bound);
    out.size = size == 0 ? 0 : last ? size : makeJoinable(out.data.get(), size);
    return out.size > 0 || fail(error, "libdeflate failed to compress a strip");
}

// Adds a filtered row to candidate c: to its zlib stream, or to the strip held for libdeflate,
// which has room for it (prepareCandidate).
bool addRow(StripEncoder &encoder, int c, const uint8_t *filtered, std::size_t size, Error &error) {
    const int b = bufferOf(encoder.settings, c);
    if (encoder.settings.candidates[c].engine == Engine::zlib) {
        encoder.adlers[c] = libdeflate_adler32(encoder.adlers[c], filtered, size);
        return deflateInto(encoder.streams[c], filtered, size, Z_NO_FLUSH, encoder.outputs[b],
                           error);
    }
    Bytes &strip = encoder.filtered[b];
    std::memcpy(strip.data.get() + strip.size, filtered, size);
    strip.size += size;
    return true;
}

// The Up filter of a row: each byte less the one above it, 16 at a time with SSE2 (the compiler
// does not vectorise the loop itself at -O2, since the rows might overlap).
void filterUp(const uint8_t *current, const uint8_t *prior, uint8_t *up, std::size_t size) {
    std::size_t x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= size; x += 16) {
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prior + x));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(current + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(up + x), _mm_sub_epi8(here, above));
    }
#endif
    for (; x < size; ++x) {
        up[x] = static_cast<uint8_t>(current[x] - prior[x]);
    }
}

// Deflates candidate c to the strip's end: the end of its zlib stream or, for libdeflate, the
// whole strip held, whose Adler-32 is then taken.
bool finishCandidate(StripEncoder &encoder, int c, bool last, Error &error) {
    const int b = bufferOf(encoder.settings, c);
    if (encoder.settings.candidates[c].engine == Engine::zlib) {
        return deflateInto(encoder.streams[c], nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH,
                           encoder.outputs[b], error);
    }
    const Bytes &held = encoder.filtered[b];
    encoder.adlers[c] = libdeflate_adler32(encoder.adlers[c], held.data.get(), held.size);
    return compressWhole(encoder.compressors[c], held, last, encoder.outputs[b], error);
}

// How many times each byte value comes in the rows counted, in four tables that the bytes of a
// row take in turn, so that a run of one value does not wait on one counter.
struct ByteCounts {
    uint32_t counts[4][256];
};

void countBytes(const uint8_t *bytes, std::size_t size, ByteCounts &counts) {
    // A pointer to each table, so that an increment is one instruction wherever counts is.
    uint32_t *const first = counts.counts[0];
    uint32_t *const second = counts.counts[1];
    uint32_t *const third = counts.counts[2];
    uint32_t *const fourth = counts.counts[3];
    std::size_t x = 0;
    for (; x + 4 <= size; x += 4) {
        ++first[bytes[x]];
        ++second[bytes[x + 1]];
        ++third[bytes[x + 2]];
        ++fourth[bytes[x + 3]];
    }
    for (; x < size; ++x) {
        ++first[bytes[x]];
    }
}

// The sum of n log2 n over the counts n of each byte value. For the same number of bytes, the
// larger it is, the smaller their order-0 entropy: N log2 N minus this sum is N times that
// entropy in bits.
double concentrationOf(const ByteCounts &counts) {
    double sum = 0;
    for (int value = 0; value < 256; ++value) {
        const auto n = static_cast<double>(counts.counts[0][value] + counts.counts[1][value] +
                                           counts.counts[2][value] + counts.counts[3][value]);
        sum += n > 0 ? n * std::log2(n) : 0;
    }
    return sum;
}

// Fills the prior row with the row above first, or with zeros above the image's first row.
void fillAbove(StripEncoder &encoder, const ImageRows &rows, std::size_t rowBytes, int32_t first) {
    if (first > 0) {
        rows.fill(rows.context, first - 1, encoder.prior.get() + 1);
    } else {
        std::memset(encoder.prior.get(), 0, rowBytes + 1);
    }
}

// Produces rows from up to end, the prior row holding the one above from, and adds each, filtered
// its way, to candidate only (-1: to every candidate); with counts, also counts each row's bytes
// every candidate's way, filter-type bytes left out.
bool encodeRows(StripEncoder &encoder, const ImageRows &rows, std::size_t rowBytes, int32_t from,
                int32_t end, int only, ByteCounts *counts, Error &error) {
    const Settings &settings = encoder.settings;
    bool upWanted = counts != nullptr;
    for (int c = 0; c < settings.candidateCount; ++c) {
        upWanted =
            upWanted || ((only < 0 || c == only) && settings.candidates[c].filter == kFilterUp);
    }
    encoder.current[0] = kFilterNone;
    encoder.up[0] = kFilterUp;
    for (int32_t y = from; y < end; ++y) {
        rows.fill(rows.context, y, encoder.current.get() + 1);
        if (upWanted) {
            filterUp(encoder.current.get() + 1, encoder.prior.get() + 1, encoder.up.get() + 1,
                     rowBytes);
        }
        for (int c = 0; c < settings.candidateCount; ++c) {
            const uint8_t *filtered = settings.candidates[c].filter == kFilterUp
                                          ? encoder.up.get()
                                          : encoder.current.get();
            if (counts != nullptr) {
                countBytes(filtered + 1, rowBytes, counts[c]);
            }
            if ((only < 0 || c == only) && !addRow(encoder, c, filtered, rowBytes + 1, error)) {
                return false;
            }
        }
        std::swap(encoder.prior, encoder.current);
        encoder.current[0] = kFilterNone;
    }
    return true;
}

// The candidate whose counted bytes look the cheapest: the largest concentration, the first of
// equals.
int cheapestOf(const ByteCounts *counts, int candidateCount) {
    int chosen = 0;
    double cheapest = concentrationOf(counts[0]);
    for (int c = 1; c < candidateCount; ++c) {
        const double concentration = concentrationOf(counts[c]);
        if (concentration > cheapest) {
            chosen = c;
            cheapest = concentration;
        }
    }
    return chosen;
}

// Produces, filters and deflates strip number strip of the image into output. Where the way is
// estimated, the first kEstimateRows rows choose it, and the strip is encoded the chosen way
// alone, as it would be as the only way. Those rows go first to the way that the thread's strip
// before took, which goes on with the rest when chosen again, as across most images; otherwise
// the chosen way is begun afresh and takes the strip from its first row. So no way holds rows
// that it does not deflate, and rows are produced twice only where the way changes.
bool encodeStrip(StripEncoder &encoder, const ImageRows &rows, std::size_t rowBytes, int32_t strip,
                 int32_t stripCount, StripOutput &output, Error &error) {
    const Settings &settings = encoder.settings;
    const int32_t first = strip * kStripRows;
    const int32_t count = std::min(kStripRows, rows.height - first);
    const int32_t end = first + count;
    const std::size_t filteredBytes = rowBytes + 1;
    const std::size_t stripBytes = filteredBytes * static_cast<std::size_t>(count);
    int only = -1; // the one candidate that encodes the strip, or -1 for each of them
    if (settings.choice == Choice::estimated) {
        const int guess = encoder.lastChosen;
        const int32_t sampled = std::min(count, kEstimateRows);
        ByteCounts counts[2] = {};
        fillAbove(encoder, rows, rowBytes, first);
        if (!prepareCandidate(encoder, guess, stripBytes, error) ||
            !encodeRows(encoder, rows, rowBytes, first, first + sampled, guess, counts, error)) {
            return false;
        }
        only = cheapestOf(counts, settings.candidateCount);
        int32_t from = first + sampled;
        if (only != guess) {
            fillAbove(encoder, rows, rowBytes, first);
            if (!prepareCandidate(encoder, only, stripBytes, error)) {
                return false;
            }
            from = first;
        }
        encoder.lastChosen = only;
        if (!encodeRows(encoder, rows, rowBytes, from, end, only, nullptr, error)) {
            return false;
        }
    } else {
        for (int c = 0; c < settings.candidateCount; ++c) {
            if (!prepareCandidate(encoder, c, stripBytes, error)) {
                return false;
            }
        }
        fillAbove(encoder, rows, rowBytes, first);
        if (!encodeRows(encoder, rows, rowBytes, first, end, -1, nullptr, error)) {
            return false;
        }
    }
    const bool last = strip == stripCount - 1;
    int best = only >= 0 ? only : 0;
    for (int c = 0; c < settings.candidateCount; ++c) {
        if (only >= 0 && c != only) {
            continue;
        }
        if (!finishCandidate(encoder, c, last, error)) {
            return false;
        }
        best = encoder.outputs[bufferOf(settings, c)].size <
                       encoder.outputs[bufferOf(settings, best)].size
                   ? c
                   : best;
    }
    std::swap(output.deflated, encoder.outputs[bufferOf(settings, best)]);
    output.adler = encoder.adlers[best];
    output.filteredBytes = stripBytes;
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

// A chunk's data in pieces, written as one chunk, or as several when it is beyond a chunk's
// limit.
struct Piece {
    const uint8_t *data;
    std::size_t size;
};

bool writeChunk(std::FILE *file, const char *type, const Piece *pieces, int pieceCount,
                Error &error) {
    std::size_t left = 0;
    for (int p = 0; p < pieceCount; ++p) {
        left += pieces[p].size;
    }
    int piece = 0;
    std::size_t offset = 0;
    do {
        std::size_t chunkLeft = std::min(left, kMostChunkData);
        uint8_t head[8] = {};
        putBigEndian(static_cast<uint32_t>(chunkLeft), head);
        std::memcpy(head + 4, type, 4);
        if (!writeBytes(file, head, sizeof head, error)) {
            return false;
        }
        left -= chunkLeft;
        uint32_t sum = libdeflate_crc32(0, head + 4, 4);
        while (chunkLeft > 0) {
            const std::size_t size = std::min(chunkLeft, pieces[piece].size - offset);
            const uint8_t *data = pieces[piece].data + offset;
            sum = libdeflate_crc32(sum, data, size);
            if (!writeBytes(file, data, size, error)) {
                return false;
            }
            chunkLeft -= size;
            offset += size;
            if (offset == pieces[piece].size) {
                ++piece;
                offset = 0;
            }
        }
        uint8_t crc[4] = {};
        putBigEndian(sum, crc);
        if (!writeBytes(file, crc, sizeof crc, error)) {
            return false;
        }
    } while (left > 0);
    return true;
}

bool writeHead(std::FILE *file, const ImageRows &rows, Error &error) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    putBigEndian(static_cast<uint32_t>(rows.width), header);
    putBigEndian(static_cast<uint32_t>(rows.height), header + 4);
    header[8] = 8;                                        // bits per sample
    header[9] = rows.format == PixelFormat::rgb8 ? 2 : 0; // colour type: RGB or grey
    // Compression 0 (deflate), filter method 0, no interlace: the zeros that follow.
    const Piece piece = {header, sizeof header};
    return writeBytes(file, kSignature, sizeof kSignature, error) &&
           writeChunk(file, "IHDR", &piece, 1, error);
}

// Each strip is an IDAT chunk of its own; the first begins with the zlib header, the last
// ends with the Adler-32 of every strip's filtered bytes, and IEND follows.
bool writeStrip(std::FILE *file, const StripOutput &strip, const Settings &settings, bool first,
                bool last, uLong &adler, Error &error) {
    const uint8_t method = 0x78; // deflate with a 32 KiB window
    auto check = static_cast<uint8_t>(zlibHeaderLevel(settings) << 6U);
    check = static_cast<uint8_t>(check + 31 - (method * 256 + check) % 31);
    const uint8_t zlibHeader[2] = {method, check};
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
    uint8_t trailer[4] = {};
    putBigEndian(static_cast<uint32_t>(adler), trailer);
    const Piece pieces[3] = {{zlibHeader, first ? sizeof zlibHeader : 0},
                             {strip.deflated.data.get(), strip.deflated.size},
                             {trailer, last ? sizeof trailer : 0}};
    if (!writeChunk(file, "IDAT", pieces, 3, error)) {
        return false;
    }
    if (!last) {
        return true;
    }
    if (!writeChunk(file, "IEND", nullptr, 0, error)) {
        return false;
    }
    if (std::fflush(file) != 0) {
        return fail(error, "%s", std::strerror(errno));
    }
    return true;
}

} // namespace

// The encoders of the threads that deflate an image, thread t using encoders[t], and the
// slots that the compressed strips wait in to be written.
struct PngWorkspace {
    std::unique_ptr<StripEncoder[]> encoders;
    int32_t encoderCount;
    std::unique_ptr<StripOutput[]> slots;
    int32_t slotCount;
};

namespace {

void endEncoders(PngWorkspace &workspace) {
    for (int32_t t = 0; t < workspace.encoderCount; ++t) {
        endEncoder(workspace.encoders[t]);
    }
}

// Room for threads encoders and slotCount slots. A z_stream may not move once begun, so
// encoders are made anew rather than moved when more are needed.
bool prepareWorkspace(PngWorkspace &workspace, int32_t threads, int32_t slotCount, Error &error) {
    if (workspace.encoderCount < threads) {
        endEncoders(workspace);
        workspace.encoderCount = 0;
        workspace.encoders.reset(new (std::nothrow) StripEncoder[threads]());
        if (!workspace.encoders) {
            return outOfMemory(error);
        }
        workspace.encoderCount = threads;
    }
    if (workspace.slotCount < slotCount) {
        workspace.slotCount = 0;
        workspace.slots.reset(new (std::nothrow) StripOutput[slotCount]());
        if (!workspace.slots) {
            return outOfMemory(error);
        }
        workspace.slotCount = slotCount;
    }
    for (int32_t s = 0; s < slotCount; ++s) {
        workspace.slots[s].done = false;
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
    StripEncoder *encoders;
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

void runEncoder(Pipeline &pipeline, int32_t thread) {
    StripEncoder &encoder = pipeline.encoders[thread];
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
        encoded = encodeStrip(encoder, *pipeline.rows, pipeline.rowBytes, strip,
                              pipeline.stripCount, slot, error);
        if (encoded) {
            {
                const std::lock_guard<std::mutex> lock(pipeline.mutex);
                slot.done = true;
            }
            pipeline.stripDone.notify_one();
        }
    }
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
        if (!writeStrip(file, slot, pipeline.settings, strip == 0, strip == pipeline.stripCount - 1,
                        adler, error)) {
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
    StripEncoder &encoder = pipeline.encoders[0];
    bool written = beginEncoder(encoder, pipeline.settings, pipeline.rowBytes, error);
    for (int32_t strip = 0; written && strip < pipeline.stripCount; ++strip) {
        written = encodeStrip(encoder, *pipeline.rows, pipeline.rowBytes, strip,
                              pipeline.stripCount, pipeline.slots[0], error) &&
                  writeStrip(file, pipeline.slots[0], pipeline.settings, strip == 0,
                             strip == pipeline.stripCount - 1, adler, error);
    }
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
            encoders[started] = std::thread(runEncoder, std::ref(pipeline), started);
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

PngWorkspace *newPngWorkspace() {
    return new (std::nothrow) PngWorkspace{};
}

void freePngWorkspace(PngWorkspace *workspace) {
    if (workspace != nullptr) {
        endEncoders(*workspace);
        delete workspace;
    }
}

bool writePng(std::FILE *file, const ImageRows &rows, const PngEncoding &encoding,
              PngWorkspace *workspace, Error &error) {
    if (rows.format != PixelFormat::grey8 && rows.format != PixelFormat::rgb8) {
        return fail(error, "a PNG holds 8-bit grey or RGB rows only");
    }
    if (rows.width < 1 || rows.height < 1) {
        return fail(error, "a PNG has at least one row and one column");
    }
    if (workspace == nullptr) {
        PngWorkspace own = {};
        const bool written = writePng(file, rows, encoding, &own, error);
        endEncoders(own);
        return written;
    }
    const Settings settings = settingsOf(encoding.compression);
    const std::size_t rowBytes =
        (rows.format == PixelFormat::rgb8 ? 3 : 1) * static_cast<std::size_t>(rows.width);
    const int32_t stripCount = (rows.height - 1) / kStripRows + 1;
    const int32_t threads = std::min(std::max(encoding.threads, 1), stripCount);
    const int32_t slotCount = threads > 1 ? kStripsPerThread * threads : 1;
    if (!prepareWorkspace(*workspace, threads, slotCount, error)) {
        return false;
    }
    Pipeline pipeline = {
        &rows,    settings, rowBytes, stripCount, workspace->encoders.get(), workspace->slots.get(),
        slotCount};
    uLong adler = adler32(0, nullptr, 0);
    if (!writeHead(file, rows, error)) {
        return false;
    }
    return threads > 1 ? encodeInParallel(pipeline, threads, file, adler, error)
                       : encodeAlone(pipeline, file, adler, error);
}

bool writePng(std::FILE *file, const ImageRows &rows, const PngEncoding &encoding, Error &error) {
    return writePng(file, rows, encoding, nullptr, error);
}

} // namespace sdf
