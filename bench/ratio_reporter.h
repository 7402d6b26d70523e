// The reporter every benchmark program of bench/ runs under: the usual console output, and at
// the end one tab-separated "ratio" line per case measured both for Kestrio and for the other
// system, which bench/run gathers from every program into one table.
//
// Benchmarks are named "<case>/<system>" (Google Benchmark appends "/<argument>" for
// arguments), the system being "kestrio" for ours and the other system's name otherwise:
// "point_search/kestrio" and "point_search/sqlite" pair up as the case "point_search".
// A line reads: ratio, program, case, our time, other system, its time, its time / ours
// (above 1: we are faster), times per iteration in seconds.
//
// A case that only Kestrio runs (no other system does the job, as with the main window's
// start-up) ends in an "absolute" line instead: absolute, program, case, our time per
// iteration in seconds.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kestrio::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: the program's output usually goes to a log.
    explicit TRatioReporter(std::string program)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular),
          program_(std::move(program)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) {
                continue;
            }
            std::vector<std::string> parts = Split(run.benchmark_name());
            if (parts.size() < 2) {
                continue;
            }
            std::string caseName = parts[0];
            for (size_t i = 2; i < parts.size(); ++i) {
                if (parts[i].find(':') != std::string::npos || parts[i] == "manual_time" ||
                    parts[i] == "real_time") {
                    continue;  // a run option such as "iterations:1", the same on both sides
                }
                caseName += "/" + parts[i];
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            TCase& measured = cases_[caseName];
            if (measured.order == 0) {
                measured.order = ++caseCount_;
            }
            if (parts[1] == "kestrio") {
                measured.ours = seconds;
            } else {
                measured.other = parts[1];
                measured.theirs = seconds;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<std::pair<int, std::string>> order;
        for (const auto& [name, measured] : cases_) {
            order.emplace_back(measured.order, name);
        }
        std::sort(order.begin(), order.end());
        for (const auto& [position, name] : order) {
            const TCase& measured = cases_[name];
            if (measured.ours > 0 && measured.other.empty()) {
                std::printf("absolute\t%s\t%s\t%.9g\n", program_.c_str(), name.c_str(),
                            measured.ours);
                continue;
            }
            if (measured.ours <= 0 || measured.theirs <= 0) {
                continue;
            }
            std::printf("ratio\t%s\t%s\t%.9g\t%s\t%.9g\t%.3f\n", program_.c_str(), name.c_str(),
                        measured.ours, measured.other.c_str(), measured.theirs,
                        measured.theirs / measured.ours);
        }
        std::fflush(stdout);
    }

  private:
    struct TCase {
        int order = 0;
        double ours = 0;
        double theirs = 0;
        std::string other;
    };

    static std::vector<std::string> Split(const std::string& name) {
        std::vector<std::string> parts(1);
        for (char c : name) {
            if (c == '/') {
                parts.emplace_back();
            } else {
                parts.back() += c;
            }
        }
        return parts;
    }

    std::string program_;
    std::map<std::string, TCase> cases_;
    int caseCount_ = 0;
};

// main() of a benchmark program: the flags Google Benchmark knows, then every benchmark under
// the ratio reporter.
inline int RunBenchmarks(int argc, char** argv, const char* program) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TRatioReporter reporter(program);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kestrio::bench
