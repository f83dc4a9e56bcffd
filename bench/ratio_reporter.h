// Google Benchmark's console table, keeping each benchmark's median for the ratio lines that the
// benchmark programs print after it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace sdf {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The median of the named benchmark, or 0 where it did not run.
    [[nodiscard]] double median(const std::string &name) const {
        const auto it = medians.find(name);
        return it != medians.end() ? it->second : 0.0;
    }

    std::map<std::string, double> medians;
};

} // namespace sdf
