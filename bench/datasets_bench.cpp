// The per-day files cost on the per-second path: the 5-second recheck is a few metadata calls,
// and the daily texts are cleaned once per file change, not every second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "data/config_provider.h"
#include "data/daily_texts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::data::DatasetFiles;
using korvane::data::DatasetLocator;
using korvane::data::DayContent;
using korvane::data::DayContentSettings;
using korvane::data::HebrewDay;
using korvane::data::Moment;
using korvane::data::PathEnvironment;

const date::year_month_day day{date::year{2026}, date::month{3}, date::day{5}};

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// A content tree of realistic size beside a configuration folder.
struct ContentTree {
    fs::path root = fs::temp_directory_path() / ("korvane-bench-" + std::to_string(::getpid()));
    ContentTree() {
        fs::create_directories(root / "content/days");
        fs::create_directories(root / "content/hayomyom");
        fs::create_directories(root / "content/day_raw");
        std::ofstream(root / "content/days/2026-03-05.toml")
            << "ticker_text = \"Kiddush after davening\"\njewish_history_he = \"\"\"\n"
            << repeat("A line of history in the day.\nLinks: somewhere\n", 40) << "\"\"\"\n";
        std::ofstream(root / "content/hayomyom/2026-03-05.toml")
            << "hayom_yom_he = \"\"\"\nשיעורים: חומש\nתהלים: כט-לד\nתניא: פרק ה\n\n"
            << repeat("גוף הטקסט של היום יום, שורה אחר שורה.\n", 60) << "\"\"\"\nhayom_yom_en = \"\"\"\n"
            << "Torah lessons: Chumash.\nTehillim: 29-34.\nTanya: Ch. 5.\n\nThursday Adar 16\n"
            << repeat("The body of the day's entry1, with a note2.\n", 60) << "FOOTNOTES\n1. a\n2. b\n\"\"\"\n";
        std::ofstream(root / "content/day_raw/2026-03-05.html")
            << "<div id=\"jewish_history\">"
            << repeat(
                   "<div class=\"link header\"><a href=\"#\">Title &amp; more</a></div>"
                   "<div id=\"JewishHistoryBody1\" class=\"details\"><p>Body text of the entry.</p></div>",
                   20)
            << "</div>\n<div class=\"break_floats\"></div>";
    }
    ~ContentTree() { fs::remove_all(root); }
};

struct Counting {
    std::int64_t stats = 0, reads = 0;
    DatasetFiles files() {
        const auto& real = DatasetFiles::real();
        return DatasetFiles{[this, &real](const fs::path& p) {
                                ++stats;
                                return real.stat(p);
                            },
                            [this, &real](const fs::path& p) {
                                ++reads;
                                return real.read(p);
                            }};
    }
};

DayContentSettings settings() {
    DayContentSettings s;
    s.datasets.day_raw_enabled = true;
    s.datasets.day_raw_dir = "content/day_raw";
    return s;
}

// One call per displayed second: refresh the day files as due and take the daily texts.
void BM_DayContentPerSecond(benchmark::State& state) {
    ContentTree tree;
    Counting counting;
    PathEnvironment env = PathEnvironment::real();
    DayContent content(settings(), {}, DatasetLocator{tree.root, env, counting.files()});
    Moment now = Moment(date::sys_days(day).time_since_epoch() + 12h);
    const HebrewDay hebrew_day{16, false, false};
    std::int64_t seconds = 0;
    for (auto _ : state) {
        now += 1s;
        ++seconds;
        content.refresh(day, now);
        benchmark::DoNotOptimize(content.texts(hebrew_day).hayom_yom_he.size());
    }
    state.counters["stats_per_second"] = static_cast<double>(counting.stats) / static_cast<double>(seconds);
    state.counters["reads_per_second"] = static_cast<double>(counting.reads) / static_cast<double>(seconds);
}
BENCHMARK(BM_DayContentPerSecond);

// The clean-up itself, as it runs once per change of the day's files.
void BM_DailyTextsAfterChange(benchmark::State& state) {
    ContentTree tree;
    DayContent content(settings(), {}, DatasetLocator{tree.root});
    Moment now = Moment(date::sys_days(day).time_since_epoch() + 12h);
    content.refresh(day, now);
    unsigned k = 0;
    for (auto _ : state) {
        // A different Hebrew day each time makes the texts be derived again.
        benchmark::DoNotOptimize(content.texts(HebrewDay{1 + (k++ % 29), false, false}).hayom_yom_en.size());
    }
}
BENCHMARK(BM_DailyTextsAfterChange);

// The provider's whole second with a content tree beside the configuration: steady state is one
// displayed second after another on the same date.
void BM_ConfigProviderGetWithContent(benchmark::State& state) {
    ContentTree tree;
    korvane::config::AppConfig config;
    config.timezone = "America/New_York";
    config.datasets.day_raw_enabled = true;
    config.datasets.day_raw_dir = "content/day_raw";
    korvane::data::ConfigProvider provider(config, tree.root / "config.toml");
    Moment now = Moment(date::sys_days(day).time_since_epoch() + 17h);
    for (auto _ : state) {
        now += 1s;
        auto d = provider.get(now, "Announcement");
        benchmark::DoNotOptimize(d.hayom_yom_he.size());
    }
}
BENCHMARK(BM_ConfigProviderGetWithContent)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
