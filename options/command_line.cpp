/*
 * Turns argv into calls of apply and a compacted run of operands, and supplies readers that check
 * the text of a value. The scan is one pass from left to right: it looks each option up by the
 * text before any '=', asks stop about an option without a value, then hands the option to apply.
 * Options ahead of a refusal or a stop have therefore been applied already. The number readers set
 * their result only on success and otherwise leave it alone and set the problem.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sdf {

namespace {

// The lengths must agree as well as the characters, so a prefix never matches: "--size=4" comes
// with nameLength 6 and finds "--size", while "--siz" does not.
const OptionSpelling *findSpelling(const OptionTable &table, const char *argument,
                                   std::size_t nameLength) {
    for (std::size_t i = 0; i < table.count; ++i) {
        const OptionSpelling &s = table.spellings[i];
        if (std::strlen(s.name) == nameLength && std::strncmp(argument, s.name, nameLength) == 0) {
            return &s;
        }
    }
    return nullptr;
}

// Whether text is a decimal integer within [low, high] and nothing else.
bool parseInteger(const char *text, int64_t low, int64_t high, int64_t &value) {
    // strtoll would skip leading spaces and accept a sign, so the first character has to be a
    // digit; this refuses empty text too.
    if (*text < '0' || *text > '9') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    // On overflow strtoll returns its nearest limit and sets errno, hence the clearing before the
    // call. Without the errno test a huge number would pass when high is the largest int64_t.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

ScanOutcome scanCommandLine(int argc, char **argv, const OptionTable &table, const StopsScan &stop,
                            const ApplyOption &apply, int &operandCount, Error &problem) {
    // Operands overwrite argv while it is still being read. This works because a write never lands
    // beyond argument i: in "prog --size 4 a.svg" the operand is read at i = 3 and stored in
    // argv[1].
    char **operands = argv + 1;
    operandCount = 0;
    bool optionsEnded = false;
    std::vector<int> given;
    for (int i = 1; i < argc; ++i) {
        char *argument = argv[i];
        // A lone "-" counts as an operand, and so does everything after "--", a second "--"
        // included.
        const bool isOption = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!isOption) {
            operands[operandCount++] = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const char *equals = std::strchr(argument, '=');
        const std::size_t nameLength =
            equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
        const OptionSpelling *spelling = findSpelling(table, argument, nameLength);
        if (spelling == nullptr) {
            fail(problem, "unknown option '%s'", argument);
            return ScanOutcome::refused;
        }
        if (table.refuseRepeats && !spelling->repeatable) {
            for (const int option : given) {
                if (option == spelling->option) {
                    fail(problem, "%s is given twice", spelling->name);
                    return ScanOutcome::refused;
                }
            }
            given.push_back(spelling->option);
        }
        const char *value = nullptr;
        if (!spelling->takesValue) {
            if (equals != nullptr) {
                fail(problem, "%s takes no value", spelling->name);
                return ScanOutcome::refused;
            }
            if (stop(*spelling)) {
                return ScanOutcome::stopped;
            }
        } else {
            // "--size=" yields an empty value, not a missing one, so it reaches apply.
            value = equals != nullptr ? equals + 1 : nullptr;
            if (value == nullptr) {
                if (i + 1 == argc) {
                    fail(problem, "%s needs a value", spelling->name);
                    return ScanOutcome::refused;
                }
                // The next argument is taken whatever it looks like, even "-" or "--". Advancing i
                // keeps it from being scanned again as an option or operand.
                value = argv[++i];
            }
        }
        if (!apply(*spelling, value, problem)) {
            return ScanOutcome::refused;
        }
    }
    return ScanOutcome::done;
}

bool readInteger(const char *name, const char *text, int64_t low, int64_t high, int64_t &value,
                 Error &problem) {
    if (!parseInteger(text, low, high, value)) {
        return fail(problem, "%s: '%s' is not an integer from %lld to %lld", name, text,
                    static_cast<long long>(low), static_cast<long long>(high));
    }
    return true;
}

bool readInteger(const char *name, const char *text, int32_t low, int32_t high, int32_t &value,
                 Error &problem) {
    int64_t parsed = 0;
    // The braces widen the bounds and so select the 64-bit overload. Its range check makes the
    // narrowing below lossless.
    if (!readInteger(name, text, int64_t{low}, int64_t{high}, parsed, problem)) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool readPositive(const char *name, const char *text, double high, double &value, Error &problem) {
    // This keeps out signs, leading spaces and the words "inf" and "nan", which strtod would
    // accept. A lone "." gets past here but fails below, as strtod then converts nothing and
    // leaves end on the dot.
    bool good = (*text >= '0' && *text <= '9') || *text == '.';
    double parsed = 0;
    if (good) {
        char *end = nullptr;
        errno = 0;
        parsed = std::strtod(text, &end);
        good = errno == 0 && *end == '\0' && parsed > 0.0 && parsed <= high;
    }
    if (!good) {
        return fail(problem, "%s: '%s' is not a number above 0, at most %g", name, text, high);
    }
    value = parsed;
    return true;
}

int readName(const char *name, const char *text, const char *const names[], std::size_t count,
             Error &problem) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            return static_cast<int>(i);
        }
        // The list is built during the search and is complete only when nothing matched. With
        // three names the separators are "", ", " and " or ", giving "A, B or C".
        list += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        list += names[i];
    }
    fail(problem, "%s: '%s' is not %s", name, text, list.c_str());
    return -1;
}

} // namespace sdf
