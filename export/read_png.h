// Decoding a PNG with libpng into the exporter's fields, row by row where the file allows.
#pragma once

#include "export_fields.h"
#include "export_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// Where the PNG's bytes come from: first the bytes already read (the whole file for standard
/// input, the sniffed head for a file), then the rest of file, when there is one.
struct PngSource {
    const uint8_t *head;
    std::size_t headSize;
    std::FILE *rest;
};

/// Why a PNG was refused: one line without the file name.
struct PngError {
    char text[256];
};

/// True when the bytes start with the PNG signature.
bool hasPngSignature(const uint8_t *bytes, std::size_t size);

/// Decodes the whole PNG from source, every colour type and depth expanded to 8-bit RGBA (the
/// high byte of 16-bit samples, tRNS as alpha, 255 where there is no alpha), allocates the
/// fields from the header's size (refusing it first when too large) and seeds them by rule.
/// Nothing of libpng reaches standard error; its error text becomes the reason.
bool readPng(PngSource source, PixelRule rule, bool corner, ExportFields &fields, PngError &error);
