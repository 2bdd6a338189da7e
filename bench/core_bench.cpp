/*
 * Times trimming a short Hebrew line and checking a longer mixed text as UTF-8, each built before
 * its timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/unicode.h"

namespace {

void BM_TrimHebrew(benchmark::State& state) {
    const std::string text = "\u00A0  שחרית 07:05  \u2003";
    for (auto _ : state) benchmark::DoNotOptimize(korvane::trim(text));
}
BENCHMARK(BM_TrimHebrew);

void BM_CheckUtf8(benchmark::State& state) {
    std::string text;
    // Hebrew letters take two bytes each, so 24 bytes times 200 gives 4,800.
    for (int i = 0; i < 200; ++i) text += "שלום עולם hello ";
    for (auto _ : state) benchmark::DoNotOptimize(korvane::check_utf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckUtf8);

}  // namespace
