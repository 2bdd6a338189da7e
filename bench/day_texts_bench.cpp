#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include <date/date.h>

#include "data/daily_texts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::data::DayContent;
using korvane::data::HebrewDay;

const date::year_month_day day{date::year{2026}, date::month{3}, date::day{5}};
const korvane::data::Moment noon{date::sys_days{day} + 12h};
const HebrewDay hebrew_day{16, false, false};

// A day file whose Hebrew text is 8 MiB of sentences, with a few marks the clean-up works on.
struct LongDayFile {
    fs::path root = fs::temp_directory_path() / ("korvane-day-bench-" + std::to_string(::getpid()));
    LongDayFile() {
        fs::create_directories(root / "content/days");
        std::string text;
        const std::string sentence = "בראשית ברא אלקים את השמים ואת הארץ,  <b>והארץ</b> היתה תהו ובהו. ";
        while (text.size() < (8u << 20) - sentence.size()) text += sentence;
        std::ofstream(root / "content/days/2026-03-05.toml") << "hayom_yom_he = '''" << text << "'''\n";
    }
    ~LongDayFile() { fs::remove_all(root); }
};

// The frame's part of taking in an arrived day text: the read ran on the worker beforehand. With the
// Hebrew day given to the read, the worker cleans too; without it the frame cleans, as it used to.
void take_in(benchmark::State& state, bool cleaned_with_the_read) {
    LongDayFile file;
    std::optional<DayContent> content;
    for (auto _ : state) {
        state.PauseTiming();
        content.reset();
        std::vector<std::move_only_function<void()>> jobs;
        content.emplace(korvane::data::DayContentSettings{}, korvane::config::ContentConfig{},
                        korvane::data::DatasetLocator{file.root},
                        [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
        if (cleaned_with_the_read) {
            content->refresh(day, noon, hebrew_day);
        } else {
            content->refresh(day, noon);
        }
        for (auto& job : jobs) job();
        state.ResumeTiming();
        content->poll();
        // Not const: Debian 13's benchmark library deprecates DoNotOptimize of a const value.
        std::size_t size = content->texts(hebrew_day).hayom_yom_he.size();
        benchmark::DoNotOptimize(size);
        if (size < (4u << 20)) state.SkipWithError("the day's text was not taken in");
    }
}

void BM_DayTextTakenInCleanedOnTheWorker(benchmark::State& state) {
    take_in(state, true);
}
void BM_DayTextTakenInCleanedOnTheFrame(benchmark::State& state) {
    take_in(state, false);
}
BENCHMARK(BM_DayTextTakenInCleanedOnTheWorker)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DayTextTakenInCleanedOnTheFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
