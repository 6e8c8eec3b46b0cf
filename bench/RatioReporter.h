#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// One ratio to print: the time of one benchmark against its baseline's,
// or the baseline's against the measured one's for throughputs.
struct RatioPair {
    const char* measured;
    const char* baseline;
    const char* label;
    bool throughput;
};

// Runs the program's benchmarks and prints how the time of each measured one
// compares with the time of its baseline, measured in the same run.
// Benchmarks are named by their function; one run with repetitions stands by
// its median. A ratio whose two sides did not both measure (a side skipped
// with an error, or left out by a filter) is named on standard error, and the
// program fails.
inline int RunAndPrintRatios(int argc, char** argv, std::initializer_list<RatioPair> pairs) {
    class CRatioReporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs) {
                if (run.error_occurred) continue;
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
                m_CTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        std::map<std::string, double> m_CTimes;
    };

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int status = 0;
    for (const RatioPair& pair : pairs) {
        const auto ours = reporter.m_CTimes.find(pair.measured);
        const auto theirs = reporter.m_CTimes.find(pair.baseline);
        if (ours == reporter.m_CTimes.end() || theirs == reporter.m_CTimes.end()) {
            std::fprintf(stderr, "no ratio %s: %s did not measure\n", pair.label,
                         ours == reporter.m_CTimes.end() ? pair.measured : pair.baseline);
            status = 1;
            continue;
        }
        std::printf("ratio %s: %.2f\n", pair.label,
                    pair.throughput ? theirs->second / ours->second : ours->second / theirs->second);
    }
    return status;
}

// The same for one pair.
inline int RunAndPrintRatio(int argc, char** argv, const char* measured, const char* baseline, const char* label,
                            bool throughput) {
    return RunAndPrintRatios(argc, argv, {{measured, baseline, label, throughput}});
}
