// The one error type of the image layer and of sdf-export: why a step failed, as one line.
#pragma once

/// Why a step failed: one line without the name of the file it concerns. The step that knows
/// the name (the viewer's run, sdf-export's report) adds it once, when printing.
struct Error {
    char text[256];
};

/// Sets error's text from a printf format and returns false, so that a failing step can end
/// with `return fail(error, ...)`.
bool fail(Error &error, const char *format, ...) __attribute__((format(printf, 2, 3)));
