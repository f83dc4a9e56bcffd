// The one way sdf-export reports a failure: one line on standard error, the name it concerns
// and why. Steps return a Failure; only the top of the program (main, a batch's loop over its
// inputs) prints it.
#pragma once

#include "error_text.h"

namespace sdf {

/// Why a step failed and the name it concerns: an input, an output, a directory, or "-" for
/// standard output.
struct Failure {
    const char *name;
    Error error;
};

/// Sets failure to name and the text of errno; returns false, like fail.
bool failWithErrno(Failure &failure, const char *name);

/// Prints "sdf-export: NAME: WHY" on standard error; returns 1, the failure's exit status.
int report(const Failure &failure);

/// Prints "sdf-export: NAME: warning: WHAT" on standard error: the run goes on, its status
/// unchanged.
void warn(const char *name, const Error &warning);

/// Flushes standard output and returns true, or sets failure ("-") and returns false: text
/// printed there must arrive too.
bool finishStandardOutput(Failure &failure);

} // namespace sdf
