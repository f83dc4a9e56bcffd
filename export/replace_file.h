// Replacing an output file only when its new content is complete: written to a temporary file
// in the same directory, synced, and renamed over the old one. "-" is standard output, and an
// existing device, FIFO or socket is written in place: renaming over it would replace the
// device itself (as root, /dev/null with a regular file).
#pragma once

#include "error_text.h"

#include <cstdio>
#include <string>

/// An output being written: its stream, and for a file the temporary path it is written under.
struct Replacement {
    const char *path;          // as the user gave it
    std::string temporaryPath; // empty when written in place
    std::FILE *file;
};

/// Opens a new temporary file next to path, or the stream written in place: standard output
/// for "-", the path itself when it is an existing file other than a regular one or a
/// directory.
bool beginReplacement(const char *path, Replacement &replacement, Error &error);

/// Flushes, syncs and closes the stream, giving the file the permissions 0666 & ~umask;
/// every write error that was held back shows here. On failure the temporary file is removed.
bool finishReplacement(Replacement &replacement, Error &error);

/// Renames the finished temporary file over path. On failure the temporary file is removed.
bool renameIntoPlace(Replacement &replacement, Error &error);

/// Closes the stream if still open and removes the temporary file; path is untouched.
void abandonReplacement(Replacement &replacement);
