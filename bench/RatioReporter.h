#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Runs the program's benchmarks and prints how the time of one compares with
// the time of its baseline, measured in the same run.
inline int RunAndPrintRatio(int argc, char** argv, const char* measured, const char* baseline, const char* label,
                            bool throughput) {
    class CRatioReporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) m_CTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, double> m_CTimes;
    };

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.m_CTimes.find(measured);
    const auto theirs = reporter.m_CTimes.find(baseline);
    if (ours != reporter.m_CTimes.end() && theirs != reporter.m_CTimes.end())
        std::printf("ratio %s: %.2f\n", label, throughput ? theirs->second / ours->second : ours->second / theirs->second);
    return 0;
}
