// The files one input writes: their names and identities, the rule that refuses an output that
// is the input or another output, and writing all of them so that each appears only complete.
#pragma once

#include "image_rows.h"
#include "output_paths.h"
#include "png_encoding.h"
#include "replace_file.h"
#include "report.h"
#include "write_png.h"

namespace sdf {

/// The files one input writes, in the order they are begun, written and finished; the image is
/// renamed into place last, so that it appears only once everything else has.
enum OutputIndex { kImage, kDistances, kErrors, kOutputCount };

/// The paths asked for (null when not), their identities and their replacements under way.
struct Outputs {
    const char *paths[kOutputCount]; // null when not asked for
    OutputName names[kOutputCount];
    Replacement replacements[kOutputCount];
};

/// What is written to each output asked for.
struct ProducedOutputs {
    ImageRows rows[kOutputCount];
};

/// Takes the identity of every output asked for (identifyOutput).
void identifyOutputs(Outputs &outputs, bool standardOutputOpen);

/// identifyOutputs for one of many inputs whose outputs of a kind share a directory: each kind's
/// output identified with that kind's lookups (identifyOutputWith).
void identifyOutputs(Outputs &outputs, OutputLookups (&lookups)[kOutputCount]);

/// Refuses, before anything is read or written, an output that is an existing directory, one
/// whose directory does not exist, and one that would replace the input or another output,
/// whatever names they are given: sets failure to the output and why, and returns false.
bool checkNames(const char *input, const Outputs &outputs, Failure &failure);
bool checkNames(const InputIdentity &input, const Outputs &outputs, Failure &failure);

/// Whether any output is standard output.
bool writesStandardOutput(const Outputs &outputs);

/// How the outputs are made durable before they replace anything: each file synced and
/// renamed into place at once, or, for a batch, closed unsynced and left to be renamed by
/// renameOutputs once their file systems are synced in one step (syncFileSystemOf).
enum class OutputSync { each, deferred };

/// Writes every output asked for to a replacement (the distances as PFM, the others as PNG by
/// encoding, with the compressors and buffers of png when not null), each complete (and, by
/// sync, synced) before any is renamed into place, the image last; on a failure leaves every
/// existing output as it was, sets failure to the output and why, and returns false.
bool writeOutputs(Outputs &outputs, const ProducedOutputs &produced, const PngEncoding &encoding,
                  PngWorkspace *png, OutputSync sync, Failure &failure);

/// Checks that every finished output can still be replaced (checkReplaceable), then renames
/// them into place, the image last. On a failure of the check every existing output is left as
/// it was; a rename that fails all the same leaves the outputs renamed before it new and the
/// others as they were. Sets failure and returns false on either.
bool renameOutputs(Outputs &outputs, Failure &failure);

/// Removes the finished outputs' temporary files, every existing output left as it was; sets
/// failure to the image and error, and returns false.
bool abandonOutputs(Outputs &outputs, const Error &error, Failure &failure);

} // namespace sdf
