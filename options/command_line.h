// The command-line machinery both programs parse with: a table of spellings, options anywhere
// as "--name value" or "--name=value", "--" ending them, the operands gathered at the front,
// and the value readers whose messages every option shares.
#pragma once

#include "error_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sdf {

/// One spelling of an option: its text ("--size", "-h"), the program's number for the option,
/// whether it takes a value, and whether it may be given more than once when repeats are
/// refused.
struct OptionSpelling {
    const char *name;
    int option;
    bool takesValue;
    bool repeatable = false;
};

/// A program's options.
struct OptionTable {
    const OptionSpelling *spellings;
    std::size_t count;
    /// An option given twice (by any of its spellings) is refused unless it is repeatable;
    /// otherwise the later value wins.
    bool refuseRepeats;
};

/// How a scan ended: every argument read, an option that ends the scan at once (the program's
/// help or version: stop returns true), or a refusal with the problem set.
enum class ScanOutcome { done, stopped, refused };

/// Called for each option in order: value is null for an option without one. Returns false to
/// refuse it, with the problem set.
using ApplyOption =
    std::function<bool(const OptionSpelling &spelling, const char *value, Error &problem)>;

/// Called for each option without a value before it is applied: true ends the scan there.
using StopsScan = std::function<bool(const OptionSpelling &spelling)>;

/// Reads the arguments after the program name. Operands are moved in place to the front of
/// argv, after the program name (argv[1] to argv[operandCount]). Unknown options, a value given
/// to an option without one, a missing value and refused repeats are refused here; values are
/// the program's to check in apply.
ScanOutcome scanCommandLine(int argc, char **argv, const OptionTable &table, const StopsScan &stop,
                            const ApplyOption &apply, int &operandCount, Error &problem);

/// A decimal integer within [low, high] and nothing else; otherwise the problem
/// "NAME: 'TEXT' is not an integer from LOW to HIGH".
bool readInteger(const char *name, const char *text, int64_t low, int64_t high, int64_t &value,
                 Error &problem);
bool readInteger(const char *name, const char *text, int32_t low, int32_t high, int32_t &value,
                 Error &problem);

/// A decimal number above 0 and at most high, and nothing else ("4", "2.5"); otherwise
/// "NAME: 'TEXT' is not a number above 0, at most HIGH".
bool readPositive(const char *name, const char *text, double high, double &value, Error &problem);

/// The index of text in names (count of them); otherwise -1 and the problem
/// "NAME: 'TEXT' is not A, B or C".
int readName(const char *name, const char *text, const char *const names[], std::size_t count,
             Error &problem);

} // namespace sdf
