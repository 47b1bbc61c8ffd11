// A console reporter that also keeps each benchmark's nanoseconds per item (from SetItemsProcessed), so that
// a benchmark program can print the ratio of two runs measured in the same process. Over repetitions it keeps
// the fastest: on a loaded machine that is the figure least disturbed by other work, on either side of a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end() || it->second.value <= 0) continue;
            const double ns = 1e9 / it->second.value;
            // Every repetition under the benchmark's own name (without its "repeats:" part).
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            auto [kept, added] = m_nsPerItem.emplace(name.str(), ns);
            if (!added && ns < kept->second) kept->second = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Initialises the library from the command line and runs the selected benchmarks through this reporter.
    void RunAll(int* argc, char** argv) {
        benchmark::Initialize(argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
    }
    // Prints the two runs' times and the first's time over the second's, when both ran.
    void PrintRatio(const std::string& label, const std::string& first, const std::string& second) const {
        const double a = NsPerItem(first), b = NsPerItem(second);
        if (a > 0 && b > 0)
            std::printf("  %-14s %8.2f ns vs %8.2f ns, ratio %.2f\n", label.c_str(), a, b, a / b);
    }
    // Nanoseconds per item of the named run, or 0 when it did not run.
    double NsPerItem(const std::string& name) const {
        auto it = m_nsPerItem.find(name);
        return it == m_nsPerItem.end() ? 0.0 : it->second;
    }

  private:
    std::map<std::string, double> m_nsPerItem;
};
