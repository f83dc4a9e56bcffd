// One input's whole pipeline: read the image into the fields by a row sink, compute the
// distances (the propagation, the exact transform or the sub-pixel outline), produce the output
// rows and write the outputs.
#pragma once

#include "error_summary.h"
#include "export_fields.h"
#include "export_options.h"
#include "outputs.h"
#include "write_png.h"

#include <cstdint>

namespace sdf {

// How one input is worked on: the threads its own work may use; in batch mode, where its
// error summary is kept to be printed in the inputs' order once all are done (null: printed at
// once); the PNG compressors and buffers and the fields that its worker keeps from input to
// input (null: the input's own); and whether its outputs are synced and renamed at once or left
// to the batch.
struct KeptSummary {
    bool kept;
    ErrorSummary summary;
};

struct InputWork {
    int32_t threads;
    KeptSummary *kept;
    PngWorkspace *png;
    ExportFields *fields;
    OutputSync sync;
};

/// Exports input to outputs as the options say, the viewer's field or the sub-pixel one;
/// on a failure sets failure to the name it concerns and why, and returns false.
bool exportImage(const ExportOptions &options, const char *input, Outputs &outputs, InputWork work,
                 Failure &failure);

} // namespace sdf
