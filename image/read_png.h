// Decoding a PNG with libpng into 8-bit RGBA rows, row by row where the file allows.
#pragma once

#include "error_text.h"
#include "row_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace sdf {

/// Where the PNG's bytes come from: first the bytes already read (the sniffed head of a file or
/// a stream, or a whole file in memory), then the rest of file, when there is one.
struct PngSource {
    const uint8_t *head;
    std::size_t headSize;
    std::FILE *rest;
};

/// True when the bytes start with the PNG signature.
bool hasPngSignature(const uint8_t *bytes, std::size_t size);

/// Decodes the whole PNG from source, every colour type and depth expanded to 8-bit RGBA (the
/// high byte of 16-bit samples, tRNS as alpha, 255 where there is no alpha), and hands it to
/// sink: its size right after the header, before any row is allocated, then each row as it is
/// decoded (an interlaced image only once all its passes are); a grey image without tRNS as
/// 8-bit samples to the sink's greyRow, where it has one. Ancillary chunks play no part
/// and are skipped unread. Nothing of libpng reaches standard error; its error text becomes
/// the reason.
bool readPng(PngSource source, RowSink sink, Error &error);

} // namespace sdf
