// The one way sdf-export reports a failure: one line on standard error, the name it concerns
// and why.
#pragma once

#include "error_text.h"

namespace sdf {

/// Prints "sdf-export: NAME: WHY" on standard error; returns 1, the failure's exit status.
int report(const char *name, const Error &error);

/// Prints "sdf-export: NAME: warning: WHAT" on standard error: the run goes on, its status
/// unchanged.
void warn(const char *name, const Error &warning);

/// report with the text of errno.
int reportErrno(const char *name);

/// Flushes standard output and returns 0, or reports its failure ("-") and returns 1: text
/// printed there must arrive too.
int finishStandardOutput();

} // namespace sdf
