// The two written forms of the default document, each beside the bare library parse of the same
// text: our full read (parse, value tree, record) should stay within 3x of the bare parse.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <benchmark/benchmark.h>

#include <chrono>

#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "config/config.h"
#include "config/json_form.h"
#include "config/toml_form.h"
#include "data/day_files.h"

namespace {

using korvane::config::AppConfig;
using korvane::config::TomlLayout;

void BM_TomlWriteFile(benchmark::State& state) {
    const AppConfig config;
    for (auto _ : state) benchmark::DoNotOptimize(korvane::config::to_toml(config, TomlLayout::file));
}
BENCHMARK(BM_TomlWriteFile);

// The settings window writes its working copy this way to see whether it changed.
void BM_TomlWriteCompact(benchmark::State& state) {
    const AppConfig config;
    for (auto _ : state) benchmark::DoNotOptimize(korvane::config::to_toml(config, TomlLayout::compact));
}
BENCHMARK(BM_TomlWriteCompact);

void BM_TomlReadDocument(benchmark::State& state) {
    const std::string text = korvane::config::to_toml(AppConfig{}, TomlLayout::file);
    for (auto _ : state) benchmark::DoNotOptimize(korvane::config::from_toml_text<AppConfig>(text));
}
BENCHMARK(BM_TomlReadDocument);

void BM_TomlBareParse(benchmark::State& state) {
    const std::string text = korvane::config::to_toml(AppConfig{}, TomlLayout::file);
    for (auto _ : state) benchmark::DoNotOptimize(toml::parse(text));
}
BENCHMARK(BM_TomlBareParse);

void BM_JsonWriteText(benchmark::State& state) {
    const AppConfig config;
    for (auto _ : state) benchmark::DoNotOptimize(korvane::config::json_text(korvane::config::to_json_value(config)));
}
BENCHMARK(BM_JsonWriteText);

void BM_JsonReadDocument(benchmark::State& state) {
    const std::string text = korvane::config::json_text(korvane::config::to_json_value(AppConfig{}));
    for (auto _ : state) benchmark::DoNotOptimize(korvane::config::from_json_text<AppConfig>(text));
}
BENCHMARK(BM_JsonReadDocument);

void BM_JsonBareParse(benchmark::State& state) {
    const std::string text = korvane::config::json_text(korvane::config::to_json_value(AppConfig{}));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_JsonBareParse);

// Integers above 2^63 - 1, which the library refuses and we read ourselves, at the end of a
// 4 MB file: the whole text is read once, however many of them there are.
void BM_TomlReadLargeIntegersAfter4MB(benchmark::State& state) {
    std::string text;
    for (int i = 0; text.size() < (4u << 20); ++i) text += "k" + std::to_string(i) + " = 1\n";
    text += "big = [";
    for (int i = 0; i < state.range(0); ++i) text += "18446744073709551615, ";
    text += "]\n";
    for (auto _ : state) {
        auto read = korvane::config::from_toml_text<AppConfig>(text);
        if (!read) state.SkipWithError(read.error().c_str());
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_TomlReadLargeIntegersAfter4MB)->Arg(1)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

// A crafted file of 330,000 distinct array-of-tables names, each header given twice (7.7 MB),
// against a text of the same bytes inside one string. The parser's cost grows with the square
// of the headers, so the first is refused after a fixed number of them: "many_over_few" is the
// ratio of the two reading times and should stay near 1.
std::string many_headers() {
    std::string text;
    for (int i = 0; i < 330000; ++i) {
        const std::string header = "[[n" + std::to_string(i) + "]]\n";
        text += header;
        text += header;
    }
    return text;
}

template <class Read>
void many_against_few(benchmark::State& state, Read read) {
    const std::string many = many_headers();
    const std::string few = "ticker_text = '''\n" + many + "'''\n";
    double many_seconds = 0, few_seconds = 0;
    auto timed = [](auto&& job) {
        const auto start = std::chrono::steady_clock::now();
        job();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        many_seconds += timed([&] { benchmark::DoNotOptimize(read(many)); });
        few_seconds += timed([&] { benchmark::DoNotOptimize(read(few)); });
    }
    state.counters["many_over_few"] = few_seconds > 0 ? many_seconds / few_seconds : 0;
    state.counters["bytes"] = static_cast<double>(many.size());
}

void BM_TomlManyHeadersAgainstFewAsConfiguration(benchmark::State& state) {
    many_against_few(state, [](const std::string& text) { return korvane::config::from_toml_text<AppConfig>(text); });
}
BENCHMARK(BM_TomlManyHeadersAgainstFewAsConfiguration)->Unit(benchmark::kMillisecond);

void BM_TomlManyHeadersAgainstFewAsDayFile(benchmark::State& state) {
    many_against_few(state, [](const std::string& text) { return korvane::data::parse_day_overrides(text); });
}
BENCHMARK(BM_TomlManyHeadersAgainstFewAsDayFile)->Unit(benchmark::kMillisecond);

}  // namespace
