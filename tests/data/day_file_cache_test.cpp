/*
 * Checks when the caches of per-day files look at the disk, when they read, and what they log on
 * failure. Most tests pair a cache with FakeFiles, which holds files in memory, injects errors and
 * records each metadata call and read. Date and moment are passed to every maybe_reload, so time
 * moves without sleeping. A look first asks for metadata and reads only if something changed, and
 * the counts of both calls are part of what is tested. The last two tests use real files, through
 * a counting wrapper or directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "core/file.h"
#include "data/day_files.h"
#include "data/test_support.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;
using testing::fake_env;
using testing::FakeFiles;
using testing::LogCapture;

const date::year_month_day day1{date::year{2026}, date::month{3}, date::day{5}};
const date::year_month_day day2{date::year{2026}, date::month{3}, date::day{6}};
// Noon UTC of day1. Date and moment are separate arguments, so a test may pair day2 with a moment
// that still lies on day1.
const Moment t0 = Moment(date::sys_days(day1).time_since_epoch() + 12h);

// The watcher's logic does not depend on the format: "bad" fails to parse, anything else is
// the Hebrew text.
Result<HayomYomDataset> fake_parse(std::string_view bytes) {
    if (bytes == "bad") return fail("boom");
    return HayomYomDataset{std::string(bytes), std::nullopt};
}

// The order of the members matters: locator is built from files.ops(), so files must be declared
// before it. Each test gets fresh ones.
struct CacheTest : ::testing::Test {
    FakeFiles files;
    DatasetLocator locator{std::nullopt, fake_env(), files.ops()};
    DayFileCache<HayomYomDataset> cache{DayFileSource{true, "/d", "hayom_yom_dataset", "hayom yom dataset"},
                                        fake_parse};
    std::optional<std::string> text() const {
        return cache.get() ? cache.get()->hayom_yom_he : std::optional<std::string>("<none>");
    }
};

TEST_F(CacheTest, RecheckEveryFiveSecondsAndAtOnceOnNewDateOrClockBack) {
    files.put("/d/2026-03-05.toml", "one");
    cache.maybe_reload(day1, t0, locator);
    EXPECT_EQ(text(), "one");

    // The last argument is the modification time, by which the cache notices new content.
    files.put("/d/2026-03-05.toml", "two", 2);
    cache.maybe_reload(day1, t0 + 3s, locator);
    EXPECT_EQ(text(), "one") << "looked again within 5 s";
    // Exactly five seconds are enough, and they count from the look at t0: the call at 3 s was
    // turned away and did not restart the wait.
    cache.maybe_reload(day1, t0 + 5s, locator);
    EXPECT_EQ(text(), "two");

    // The display clock moved back: the file is looked at again at once.
    files.put("/d/2026-03-05.toml", "three", 3);
    // This is 1 h 5 s before the last look. If only elapsed time of at least 5 s counted, the old
    // text would stay for more than an hour.
    cache.maybe_reload(day1, t0 - 1h, locator);
    EXPECT_EQ(text(), "three");

    // A new date looks at once; its missing file empties the cache.
    cache.maybe_reload(day2, t0 - 1h + 1s, locator);
    EXPECT_EQ(text(), "<none>");
    EXPECT_EQ(cache.watcher().date(), day2);
}

TEST_F(CacheTest, UnchangedFileIsReadOnce) {
    files.put("/d/2026-03-05.toml", "one");
    // Looks at 0, 5, 10 and 15 s are all due: four looks with two metadata calls each make the 8
    // below, with one read.
    for (int k = 0; k < 4; ++k) cache.maybe_reload(day1, t0 + std::chrono::seconds(5 * k), locator);
    EXPECT_EQ(files.reads.size(), 1u);
    EXPECT_EQ(files.stats.size(), 8u) << "one resolution and one metadata call per look";
    // The look at 100 s is due as well, so an equal generation afterwards shows that looking at an
    // unchanged file does not count as a change.
    auto generation = cache.generation();
    cache.maybe_reload(day1, t0 + 100s, locator);
    EXPECT_EQ(cache.generation(), generation);
}

TEST_F(CacheTest, ParseFailureLoggedOncePerModificationTime) {
    LogCapture log;
    files.put("/d/2026-03-05.toml", "good");
    cache.maybe_reload(day1, t0, locator);
    files.put("/d/2026-03-05.toml", "bad", 2);
    cache.maybe_reload(day1, t0 + 5s, locator);
    EXPECT_EQ(text(), "<none>") << "a broken file applies no key";
    cache.maybe_reload(day1, t0 + 10s, locator);
    cache.maybe_reload(day2, t0 + 15s, locator);  // another date: its file is missing
    cache.maybe_reload(day1, t0 + 20s, locator);  // back: read again, same broken content
    // The reads are the good text at 0 s, the bad one at 5 s and the bad one again at 20 s. The
    // look at 10 s finds the same modification time, and day2 has no file. The failure is
    // remembered across the change of date, so the second bad read adds no warning.
    EXPECT_EQ(files.reads.size(), 3u);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"failed parsing hayom yom dataset /d/2026-03-05.toml: boom"});

    // The bytes are the same as before; only the modification time differs.
    files.put("/d/2026-03-05.toml", "bad", 3);
    cache.maybe_reload(day1, t0 + 25s, locator);
    EXPECT_EQ(log.warnings().size(), 2u) << "a new modification time is a new failure";
}

TEST_F(CacheTest, MetadataAndReadFailures) {
    LogCapture log;
    files.put("/d/2026-03-05.toml", "one");
    // The entry keeps its content while its metadata call fails, so the empty cache below comes
    // from the error alone.
    files.entries["/d/2026-03-05.toml"].stat_error = EACCES;
    cache.maybe_reload(day1, t0, locator);
    EXPECT_EQ(text(), "<none>");
    EXPECT_EQ(log.warnings(), std::vector<std::string>{
                                  "failed stat hayom yom dataset /d/2026-03-05.toml: Permission denied (os error 13)"});

    log.clear();
    files.entries["/d/2026-03-05.toml"].stat_error = 0;
    files.entries["/d/2026-03-05.toml"].read_error = EIO;
    cache.maybe_reload(day1, t0 + 5s, locator);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{
                  "failed reading hayom yom dataset /d/2026-03-05.toml: Input/output error (os error 5)"});
    EXPECT_EQ(cache.watcher().mtime(), std::nullopt) << "so the next look reads again";

    // Vanished between metadata and read: no log line, read again at the next look.
    log.clear();
    files.entries["/d/2026-03-05.toml"].read_error = ENOENT;
    cache.maybe_reload(day1, t0 + 10s, locator);
    // Content and modification time are unchanged, so "one" can only return if the failed read
    // left no modification time behind.
    files.entries["/d/2026-03-05.toml"].read_error = 0;
    cache.maybe_reload(day1, t0 + 15s, locator);
    EXPECT_EQ(text(), "one");
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(CacheTest, SwitchedOffOrBlankFolderNeverOpensTheFile) {
    files.put("/d/2026-03-05.toml", "one");
    DayFileCache<HayomYomDataset> off{DayFileSource{false, "/d", "hayom_yom_dataset", "hayom yom dataset"}, fake_parse};
    // A folder name of nothing but spaces counts as switched off.
    DayFileCache<HayomYomDataset> blank{DayFileSource{true, "  ", "hayom_yom_dataset", "hayom yom dataset"},
                                        fake_parse};
    off.maybe_reload(day1, t0, locator);
    blank.maybe_reload(day1, t0, locator);
    EXPECT_FALSE(off.get());
    EXPECT_FALSE(blank.get());
    // The date is recorded even though no file is looked for.
    EXPECT_EQ(off.watcher().date(), day1);
    // Not even a metadata call may happen, which is stricter than not reading.
    EXPECT_TRUE(files.stats.empty());
    EXPECT_TRUE(files.reads.empty());
}

TEST(HistoryPageCache, ReadOncePerDateAndEmptiedOnANewDate) {
    const auto dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content/day_raw";
    FakeFiles files;
    auto real = DatasetFiles::real();
    int reads = 0;
    // Metadata calls go straight to the real functions; reads are counted first. The lambda holds
    // real and reads by reference, so both must outlive the locator and the cache.
    DatasetFiles counting{real.stat, [&](const std::filesystem::path& p) {
                              ++reads;
                              return real.read(p);
                          }};
    DatasetLocator locator{std::nullopt, fake_env(), counting};
    HistoryPageCache cache(true, dir.string());
    cache.load(day1, locator);
    EXPECT_EQ(cache.text(), *read_file(dir / "2026-03-05.expected.txt"));
    // load takes no moment: the same date is never looked at again, unlike with maybe_reload and
    // its five seconds.
    cache.load(day1, locator);
    EXPECT_EQ(reads, 1);
    // Invalid UTF-8 in the page becomes U+FFFD; untitled bodies are listed alone.
    cache.load(day2, locator);
    EXPECT_EQ(cache.text(), *read_file(dir / "2026-03-06.expected.txt"));
    cache.load(date::year_month_day{date::year{2026}, date::month{3}, date::day{9}}, locator);
    EXPECT_EQ(cache.text(), "") << "a missing page leaves no old text";

    HistoryPageCache off(false, dir.string());
    off.load(day1, locator);
    EXPECT_EQ(off.text(), "");
    // One read each for March 5, March 6 and the missing March 9; the repeated load and the cache
    // that is off add none.
    EXPECT_EQ(reads, 3);
}

// What may lie at a day file's path besides a regular file: each is skipped as a missing file
// would be, with one warning (not one per look), and opening it never waits.
TEST(DayFilesFromOutside, PipesDevicesAndOversizedFilesAreSkippedWithOneWarning) {
    // The process number keeps test runs at the same time apart; a folder left by an earlier
    // process with that number is removed first.
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-day-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // make puts the object at a given path, and error is the end of the warning expected for it.
    struct Kind {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* error;
    } kinds[] = {
        {"named pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"file over 8 MiB",
         [](const auto& p) {
             std::ofstream(p) << "ticker_text = \"big\"\n";
             // The file grows to 8 * 1024 * 1024 + 1 = 8388609 bytes, one more than 8 MiB, to test
             // just past the limit.
             std::filesystem::resize_file(p, 8 * 1024 * 1024 + 1);
         },
         "File too large (os error 27)"},
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "Is a directory (os error 21)"},
    };
    const DatasetLocator locator{std::nullopt, fake_env(), DatasetFiles::real()};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The overrides and the dataset read the .toml name, the history page the .html name, so
        // both must be the odd object.
        for (const char* name : {"2026-03-05.toml", "2026-03-05.html"}) {
            // Clears what the previous kind left, since creating a pipe, link or folder fails on
            // an existing name. For the link this removes the link, not its target.
            std::filesystem::remove(dir / name);
            kind.make(dir / name);
        }
        LogCapture log;
        // New caches for each kind, so that a failure remembered from the kind before cannot hide
        // a warning.
        DayFileCache<DayOverrides> overrides{DayFileSource{true, dir.string(), "overrides", "daily override"},
                                             parse_day_overrides};
        DayFileCache<HayomYomDataset> dataset{
            DayFileSource{true, dir.string(), "hayom_yom_dataset", "hayom yom dataset"}, parse_hayom_yom_dataset};
        HistoryPageCache history(true, dir.string());
        // Looks at 0, 5 and 10 s, each of them due, so a repeated warning would show.
        for (int look = 0; look < 3; ++look) {
            overrides.maybe_reload(day1, t0 + std::chrono::seconds(5 * look), locator);
            dataset.maybe_reload(day1, t0 + std::chrono::seconds(5 * look), locator);
        }
        history.load(day1, locator);
        EXPECT_FALSE(overrides.get());
        EXPECT_FALSE(dataset.get());
        EXPECT_EQ(history.text(), "");
        const std::string toml = (dir / "2026-03-05.toml").string(), html = (dir / "2026-03-05.html").string();
        // The exact list is compared: seven calls in all give three warnings, in the order in
        // which each cache first failed.
        EXPECT_EQ(log.warnings(),
                  (std::vector<std::string>{"failed reading daily override " + toml + ": " + kind.error,
                                            "failed reading hayom yom dataset " + toml + ": " + kind.error,
                                            "failed reading history page " + html + ": " + kind.error}));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane::data
