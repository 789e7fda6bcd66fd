// A console reporter that also keeps each benchmark's real time (the median when repeated),
// for the ratio lines the image and capture benchmarks print at the end.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>

class FXRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;  // in the benchmark's unit

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations < 1) continue;
            std::string name = r.run_name.function_name;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !isMedian[name])) {
                times[name] = r.GetAdjustedRealTime();
                isMedian[name] = median;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // "a b ratio" line for two of the benchmarks; false when either did not run.
    bool PrintRatio(const char* what, const char* reference, const char* unit) const
    {
        auto a = times.find(what), b = times.find(reference);
        if (a == times.end() || b == times.end() || b->second <= 0) return false;
        std::printf("%s: %.2f %s, %s: %.2f %s, ratio %.2f\n", what, a->second, unit, reference, b->second,
                    unit, a->second / b->second);
        return true;
    }

private:
    std::map<std::string, bool> isMedian;
};
