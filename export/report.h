// The one way sdf-export reports a failure: one line on standard error, the name it concerns
// and why.
#pragma once

#include "error_text.h"

namespace sdf {

/// Prints "sdf-export: NAME: WHY" on standard error; returns 1, the failure's exit status.
int report(const char *name, const Error &error);

/// report with the text of errno.
int reportErrno(const char *name);

/// Flushes standard output and returns 0, or reports its failure ("-") and returns 1: text
/// printed there must arrive too.
int finishStandardOutput();

} // namespace sdf
