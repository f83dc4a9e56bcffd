// Replacing an output file only when its new content is complete: written to a temporary file
// in the same directory, synced, and renamed over the old one. "-" is standard output, and an
// existing device, FIFO or socket (or a link to one) is written in place: renaming over it
// would replace the device itself (as root, /dev/null with a regular file). Temporary files
// are named DIR/.sdf-XXXXXX and are removed on SIGINT, SIGTERM, SIGHUP and SIGPIPE. Any number of
// threads may replace files at once, each its own.
#pragma once

#include "error_text.h"

#include <sys/types.h>

#include <cstdio>

namespace sdf {

/// The most temporary files that can exist at once: three outputs for each of the most workers
/// (kMostThreads) a batch runs, and three for each of the most inputs a batch holds finished
/// but not yet renamed (kMostPendingInputs).
constexpr int kMostPendingInputs = 256;
constexpr int kMostTemporaryFiles = 3 * (1024 + kMostPendingInputs);

/// An output being written: its stream, and for a file the temporary file it is written as.
struct Replacement {
    const char *path;   // as the user gave it
    int temporary = -1; // the registered temporary file, -1 when written in place or not begun
    std::FILE *file;
    bool replacesFile; // an existing regular file is replaced: its mode and owner are kept
    mode_t mode;
    uid_t owner;
    gid_t group;
    off_t bytes; // written to the temporary file, once finished
};

/// Opens a new temporary file next to path, or the stream written in place: standard output
/// for "-", the path itself when it leads to an existing file other than a regular one or a
/// directory. An existing regular file the run may not write (mode 0444 for its owner) is
/// refused as opening it would be: "Permission denied"; a missing directory is said to be
/// missing.
bool beginReplacement(const char *path, Replacement &replacement, Error &error);

/// Flushes, syncs and closes the stream, giving the file the mode (and, where allowed, the
/// owner) of the file it replaces, or 0666 & ~umask for a new one; every write error that was
/// held back shows here. On failure the temporary file is removed.
bool finishReplacement(Replacement &replacement, Error &error);

/// finishReplacement without the sync, for a batch that syncs many files in one step
/// (syncFileSystemOf) before it renames any of them.
bool closeReplacement(Replacement &replacement, Error &error);

/// Flushes to the disk every file written on the file system that holds the directory, with
/// the reason when the system reports that any of them could not be written.
bool syncFileSystemOf(const char *directory, Error &error);

/// Whether the finished temporary file can still be renamed over path, checked just before
/// the renames of a run so that one output that cannot be replaced leaves all of them as they
/// were: path is not a directory, its directory may be written, and an existing regular file
/// there may be written by the run (root may). The stream written in place always can.
bool checkReplaceable(const Replacement &replacement, Error &error);

/// Renames the finished temporary file over path. On failure the temporary file is removed.
bool renameIntoPlace(Replacement &replacement, Error &error);

/// Closes the stream if still open and removes the temporary file; path is untouched.
void abandonReplacement(Replacement &replacement);

} // namespace sdf
