// The two written forms of the default document, each beside the bare library parse of the same
// text: our full read (parse, value tree, record) should stay within 3x of the bare parse.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "config/config.h"
#include "config/json_form.h"
#include "config/toml_form.h"
#include "config/toml_prescan.h"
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
    // Texts of a hundred characters: a text may hold only so many values.
    const std::string value = "\"" + std::string(100, 'x') + "\"\n";
    for (int i = 0; text.size() < (4u << 20); ++i) text += "k" + std::to_string(i) + " = " + value;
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

// Dotted keys and the prefixes of table headers make tables that the parser looks up in lists
// searched from the start. The worst texts just under the limits on those tables and their
// lookups, padded to the configuration file's size with keys that find their table at once, and
// a text of many long headers and dotted keys beyond the limits, refused. Each should take well
// under a second.
std::string numbered(int count, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i);
    return text;
}

constexpr std::size_t file_bytes = 32u << 20;

// To the configuration file's size with one long string: a text may hold only so many values, and
// the parser's cost of the bytes themselves is the same in any value.
std::string padded(std::string text) {
    if (text.size() + 64 < file_bytes) text += "p.s = '" + std::string(file_bytes - text.size() - 64, 'x') + "'\n";
    return text;
}

// What the padding's keys spend of the lookups' limit.
constexpr std::uint64_t padding_searches = 5'000'000;

// 10,000 dotted tables, each later key looking up the last of them.
std::string dotted_key_worst(bool pad) {
    const int tables = korvane::config::detail::max_made_tables;
    std::string text = "p.k = 1\n" + numbered(tables - 1, [](int i) { return "t" + std::to_string(i) + ".x = 1\n"; });
    const std::string last = "t" + std::to_string(tables - 2);
    const auto lookups =
        (korvane::config::detail::max_table_searches - padding_searches) / static_cast<std::uint64_t>(tables);
    text += numbered(static_cast<int>(lookups), [&](int i) { return last + ".y" + std::to_string(i) + " = 1\n"; });
    return pad ? padded(std::move(text)) : text;
}

// Implicit tables made by the prefixes of headers, then each later key looking up the last two.
std::string implicit_table_worst(bool pad) {
    const int headers = (korvane::config::detail::max_made_tables - 2) / 2;
    std::string text = numbered(headers, [](int i) { return "[r.t" + std::to_string(i) + ".a.b]\n"; });
    text += "[r]\np.k = 1\n";
    const std::string last = "t" + std::to_string(headers - 1);
    const auto lookups = (korvane::config::detail::max_table_searches - padding_searches) /
                         static_cast<std::uint64_t>(2 * korvane::config::detail::max_made_tables);
    text += numbered(static_cast<int>(lookups), [&](int i) { return last + ".a.y" + std::to_string(i) + " = 1\n"; });
    return pad ? padded(std::move(text)) : text;
}

// 9,990 headers of 101 parts and 200,000 dotted keys (6.7 MB).
std::string long_headers_and_dotted_keys() {
    std::string parts;
    for (int p = 0; p < 100; ++p) parts += "a.";
    std::string text = numbered(9990, [&](int i) { return "[" + parts + "h" + std::to_string(i) + "]\n"; });
    text += numbered(200000,
                     [](int i) { return "d.e.f" + std::to_string(i % 9000) + ".k" + std::to_string(i) + " = 1\n"; });
    return text;
}

// `reads`: whether the text is under the limits, and so read through.
void table_lookups(benchmark::State& state, const std::string& text, bool reads) {
    for (auto _ : state) {
        auto read = korvane::config::from_toml_text<AppConfig>(text);
        if (read.has_value() != reads) state.SkipWithError(reads ? read.error().substr(0, 300).c_str() : "read");
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// Arg 1: padded to 32 MiB with keys of one table each (what a file of that size costs anyway).
void BM_TomlDottedKeysWorstUnderLimits(benchmark::State& state) {
    table_lookups(state, dotted_key_worst(state.range(0) != 0), true);
}
BENCHMARK(BM_TomlDottedKeysWorstUnderLimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TomlImplicitTablesWorstUnderLimits(benchmark::State& state) {
    table_lookups(state, implicit_table_worst(state.range(0) != 0), true);
}
BENCHMARK(BM_TomlImplicitTablesWorstUnderLimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A file of 32 MiB of plain keys in one dotted table (2.6 million values), refused where it
// passes the number of values a text may hold.
void BM_TomlPlainKeys32MiBRefused(benchmark::State& state) {
    std::string text = "p.k = 1\n";
    for (int i = 0; text.size() < file_bytes - 64; ++i) text += "p.k" + std::to_string(i) + " = 1\n";
    table_lookups(state, text, false);
}
BENCHMARK(BM_TomlPlainKeys32MiBRefused)->Unit(benchmark::kMillisecond);

// The costliest values the parser reads, as many as a text may hold, padded to 32 MiB; beside
// them the padding alone, the parser's cost of 32 MiB whatever they hold. Arg: the shape.
std::string many_values(int shape) {
    const int count = korvane::config::detail::max_values - 1;  // the padding is one more
    std::string escapes;
    for (int i = 0; i < 40; ++i) escapes += "\\u00e9";
    switch (shape) {
        case 0: return padded("");
        case 1:
            return padded(numbered(
                count, [](int i) { return "k" + std::to_string(i) + " = 1979-05-27T07:32:00.999999-07:00\n"; }));
        case 2:
            return padded(numbered(count, [&](int i) { return "k" + std::to_string(i) + " = \"" + escapes + "\"\n"; }));
        case 3: return padded("a = [" + numbered(count - 1, [](int) { return "1.5e300, "; }) + "]\n");  // and the array
        default:
            return padded(numbered(count, [](int i) { return std::string(300, 'k') + std::to_string(i) + " = 1\n"; }));
    }
}

void BM_TomlMostValuesPaddedTo32MiB(benchmark::State& state) {
    // 4: refused where its keys pass the bytes a text's keys may have together.
    table_lookups(state, many_values(static_cast<int>(state.range(0))), state.range(0) != 4);
}
BENCHMARK(BM_TomlMostValuesPaddedTo32MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Texts of the file's size that are mostly one long run of one kind, which the parser is given
// shortened, and texts of keys, which it is given as they are: as many as a text may hold, and
// more, refused. Arg: the shape.
std::string long_run(int shape) {
    const auto fill = [](std::string_view part, std::size_t room) {
        std::string out;
        out.reserve(room + part.size());
        while (out.size() + part.size() <= room) out += part;
        return out;
    };
    const std::size_t room = file_bytes - 64;
    const std::size_t key_room = korvane::config::detail::max_key_bytes;
    switch (shape) {
        case 0: return "a = \"" + fill("\\u00e9", room) + "\"\n";
        case 1: return "a = \"\"\"\n" + fill("a line of text that goes on \\\n  ", room) + "\"\"\"\n";
        case 2: return "a = '''\n" + fill("a line of text that goes on\r\n", room) + "'''\n";
        case 3: return "# " + fill("a comment ", room) + "\na = 1\n";
        case 4: return fill("# a comment\n\n", room) + "a = 1\n";
        case 5: return "a =" + std::string(room, ' ') + "1\n";
        case 6:
            return "a = " + std::string(room, '1') + "\n";  // refused: beyond 64 bits
        // Keys as long as a text may hold together, padded with one string.
        case 7: return padded(std::string(key_room - 8, 'k') + " = 1\n");
        case 8:
            return padded(numbered(static_cast<int>(key_room / 3306),
                                   [](int i) { return "[" + std::string(3300, 'h') + std::to_string(i) + "]\n"; }));
        case 9:
            return padded(numbered(static_cast<int>(key_room / 667), [](int i) {
                return "\"" + std::string(660, 'k') + std::to_string(i) + "\" = 1\n";
            }));
        default: return std::string(room, 'k') + " = 1\n";  // refused: keys beyond the limit
    }
}

void BM_TomlLongRuns32MiB(benchmark::State& state) {
    table_lookups(state, long_run(static_cast<int>(state.range(0))), state.range(0) != 6 && state.range(0) != 10);
}
BENCHMARK(BM_TomlLongRuns32MiB)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void BM_TomlLongHeadersAndDottedKeysRefused(benchmark::State& state) {
    table_lookups(state, long_headers_and_dotted_keys(), false);
}
BENCHMARK(BM_TomlLongHeadersAndDottedKeysRefused)->Unit(benchmark::kMillisecond);

}  // namespace
