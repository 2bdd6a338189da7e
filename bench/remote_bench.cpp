#include <benchmark/benchmark.h>

#include <string>

#include "core/json_reader.h"
#include "remote/protocol.h"

namespace {

using namespace korvane;

// A sync answer of `megabytes` MB whose unknown key holds many objects, each with a text of a
// thousand characters: the largest shape of that size whose tree stays within the reader's
// memory budget. The time per byte stays the same from 1 to 60 MB.
std::string sync_answer(std::size_t megabytes) {
    const std::string element = R"({"note":")" + std::string(1000, 'n') + "\"}";
    const std::size_t bytes = megabytes * 1000 * 1000;
    std::string out = R"({"commands":[],"extra":[)";
    out.reserve(bytes + element.size() + 2);
    while (out.size() + element.size() + 2 < bytes) (out += element) += ',';
    out += element;
    out += "]}";
    return out;
}

void BM_ReadSyncAnswerOfManyObjects(benchmark::State& state) {
    const std::string body = sync_answer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto read = remote::read_sync_response(body);
        if (!read) state.SkipWithError(read.error().c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadSyncAnswerOfManyObjects)->Arg(1)->Arg(8)->Arg(60)->Unit(benchmark::kMillisecond);

// Small empty objects, the most a text can hold: read until the memory budget refuses them.
void BM_ReadOutsideJsonOfEmptyObjects(benchmark::State& state) {
    std::string body = "[";
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    while (body.size() + 3 < bytes) body += "{},";
    body += "{}]";
    for (auto _ : state) benchmark::DoNotOptimize(read_outside_json(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadOutsideJsonOfEmptyObjects)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
