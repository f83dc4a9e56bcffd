// One rule for telling output names apart: two names are one file when they name the same
// existing file, or the same last name in the same directory (so that ./new.png, new.png and
// sub/../new.png are one future file), and every name of standard output is "-".
#pragma once

#include <sys/types.h>

#include <string>

namespace sdf {

/// What an output name stands for, taken before anything is written.
struct OutputName {
    bool standardOutput; // "-", or a name of what standard output is
    bool exists;         // the name, links followed, leads to a file: its identity below
    bool special;        // that file is a device, a FIFO or a socket, written in place
    bool directory;      // that file is a directory, which no output replaces
    dev_t device;
    ino_t inode;
    bool directoryFound; // the directory the name is in exists: its identity below
    dev_t directoryDevice;
    ino_t directoryInode;
    int directoryErrno;   // why the directory was not found (ENOENT: it does not exist)
    std::string lastName; // the last component, trailing slashes dropped
};

/// Two outputs that cannot both be written, or an output that is the input (other = -1).
struct OutputConflict {
    int output;
    int other;
};

/// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed, opened the other way
/// round (write-only on 0, read-only on 1 and 2), so that using it still fails with "Bad file
/// descriptor" while no file the run opens can take its number. True when 1 was open.
bool occupyClosedStandardDescriptors();

/// What the identities of many outputs share, looked up once rather than for each: what
/// standard output is, and the directory of the last name identified.
struct OutputLookups {
    std::string directory; // the directory of the last name identified, "" before the first
    dev_t standardOutputDevice;
    ino_t standardOutputInode;
    dev_t directoryDevice;
    ino_t directoryInode;
    int directoryErrno;
    bool standardOutputKnown; // descriptor 1 was open at the start and could be looked up
    bool directoryFound;
};

/// Looks up what standard output is. standardOutputOpen says whether descriptor 1 was open at
/// the start; only then does a path leading to what it is count as "-".
OutputLookups beginOutputLookups(bool standardOutputOpen);

/// The identity of path ("-" for standard output), taking what it shares with the names
/// identified before it from lookups.
OutputName identifyOutputWith(const char *path, OutputLookups &lookups);

/// The identity of path alone: identifyOutputWith with lookups of its own.
OutputName identifyOutput(const char *path, bool standardOutputOpen);

/// True when path may hold a PNG: it ends in ".png" (in any case), or it is standard output or
/// an existing device or FIFO, which take whatever is written.
bool isPngName(const char *path, const OutputName &name);

/// True when a and b are one file, existing or still to be made, or both standard output.
bool sameOutput(const OutputName &a, const OutputName &b);

/// The identity of name as one string, equal for two names exactly when sameOutput holds for
/// them: what a table of many outputs is keyed by, so that finding a name among n others takes
/// one look-up rather than n comparisons.
std::string outputKey(const OutputName &name);

/// What an input name leads to, looked up once for every check of it.
struct InputIdentity {
    const char *path;
    bool found;   // the name, links followed, leads to a file ("-" never)
    bool regular; // that file is a regular file
    dev_t device;
    ino_t inode;
};

InputIdentity identifyInput(const char *input);

/// The key (outputKey) of the output a regular file input would be: its identity, or for a link
/// to a name that does not exist yet the key of that name as a new output; "" for "-" and
/// anything else.
std::string inputKey(const InputIdentity &input);

/// True when writing output would replace the regular file input (never "-").
bool replacesInput(const InputIdentity &input, const OutputName &output);
bool replacesInput(const char *input, const OutputName &output);

/// Finds the first output (in order, null names skipped) that is the input or the same file
/// as an earlier output; false when there is none.
bool findOutputConflict(const InputIdentity &input, const char *const paths[],
                        const OutputName names[], int count, OutputConflict &conflict);

} // namespace sdf
