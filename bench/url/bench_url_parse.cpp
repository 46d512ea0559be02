// Parsing throughput on corpus.txt: one URL per line. Reports nanoseconds per URL.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/url/url.h"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::ifstream file(URL_BENCH_CORPUS);
        for (std::string line; std::getline(file, line);) {
            if (!line.empty())
                out.push_back(line);
        }
        if (out.empty()) {
            std::fprintf(stderr, "empty corpus: %s\n", URL_BENCH_CORPUS);
            std::exit(1);
        }
        return out;
    }();
    return lines;
}

void report_per_url(benchmark::State& state, std::size_t urls_per_iteration) {
    const auto urls = static_cast<std::int64_t>(urls_per_iteration) * state.iterations();
    state.SetItemsProcessed(urls);
    // CPU time per URL, shown as a time ("883n" is 883 ns).
    state.counters["time_per_url"] = benchmark::Counter(
        static_cast<double>(urls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void parse_corpus(benchmark::State& state) {
    const auto& lines = corpus();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            auto result = url::parse(line);
            benchmark::DoNotOptimize(result);
        }
    }
    report_per_url(state, lines.size());
}
BENCHMARK(parse_corpus);

void parse_and_serialize_corpus(benchmark::State& state) {
    const auto& lines = corpus();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            const auto result = url::parse(line);
            if (result) {
                std::string href = result->href();
                benchmark::DoNotOptimize(href);
            }
        }
    }
    report_per_url(state, lines.size());
}
BENCHMARK(parse_and_serialize_corpus);

void resolve_against_base(benchmark::State& state) {
    const url::Url base = *url::parse("https://meet.solvarinde.example/rooms/team/standup?x=1");
    const std::vector<std::string> references = {
        "../calendar", "./notes?draft=1",          "/api/v2/rooms/42", "#participants",
        "?tab=chat",   "//cdn.example.net/app.js", "invite/abc123",    "../../settings/profile",
    };
    for (auto _ : state) {
        for (const std::string& reference : references) {
            auto result = url::parse(reference, &base);
            benchmark::DoNotOptimize(result);
        }
    }
    report_per_url(state, references.size());
}
BENCHMARK(resolve_against_base);

void decode_form(benchmark::State& state) {
    const std::string query =
        "token=a1b2c3d4e5f6&state=9f8e7d&redirect=%2Frooms%2Fteam&name=Ana+Mar%C3%ADa&lang=de";
    for (auto _ : state) {
        auto pairs = url::parse_form_urlencoded(query);
        benchmark::DoNotOptimize(pairs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode_form);

}  // namespace

BENCHMARK_MAIN();
