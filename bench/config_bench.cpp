// The two written forms of the default document, each beside the bare library parse of the same
// text: our full read (parse, value tree, record) should stay within 3x of the bare parse.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <benchmark/benchmark.h>

#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "config/config.h"
#include "config/json_form.h"
#include "config/toml_form.h"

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

}  // namespace
