/*
 * Measures what loading pictures costs in time, processor time and memory, for ordinary and for
 * hostile files. The first benchmark loads in this process and counts pixel bytes with a meter.
 * The others write a file, then hand a load to measure_in_child, which forks, runs it and sends an
 * Outcome back through a pipe; the child's own time is what they report. The table of hostile
 * pictures is registered by a static initialiser, one benchmark for each entry.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/hostile_pictures.h"
#include "app/pictures.h"
#include "app/settings/qr_import.h"
#include "platform/image.h"

namespace {
namespace fs = std::filesystem;
using namespace korvane;

// Seven pictures of the largest size accepted (one small PNG file named seven times) loaded for
// a 1920 × 1080 window and loaded again, as a reload does. Reports the time of one load and the
// most picture pixels in memory at once, textures included.
void BM_SevenFullSizePictures(benchmark::State& state) {
    // The process id keeps two runs at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("korvane-bench-picture-" + std::to_string(::getpid()) + ".png");
    {
        // The inner block frees these raw pixels before any load starts.
        platform::RgbaImage image{
            platform::kMaxImageSide, platform::kMaxImageSide,
            std::vector<std::uint8_t>(std::size_t{platform::kMaxImageSide} * platform::kMaxImageSide * 4)};
        // Each value fills 4096 bytes, so byte 4096 is the first 1 and the values start again at 0
        // after 1 MiB. Such long runs compress to a small file.
        for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i / 4096);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is loaded.
        std::ofstream(file, std::ios::binary) << platform::encode_png(image).value();
    }
    config::AppConfig config;
    config.branding.background_image = file.string();
    config.branding.logo_image = file.string();
    config.payments.enabled = true;
    // These five accounts with the background and the logo make the seven pictures.
    for (auto* account : {&config.payments.zelle, &config.payments.cash_app, &config.payments.venmo,
                          &config.payments.paypal, &config.payments.custom})
        *account = {true, "", "", file.string(), std::nullopt};

    // Shared by the loader, the upload function and each texture's deleter, so it lives as long as
    // the last texture that must report to it.
    auto meter = std::make_shared<app::PixelMeter>();
    app::PictureLoader loader({.upload =
                                   [meter](const platform::RgbaImage& image, app::TextureFilter) {
                                       // No GPU texture is made, hence the id 0. The picture's
                                       // bytes count as held until the texture's deleter runs; the
                                       // size is copied into the deleter so that it does not need
                                       // the image any more.
                                       const std::size_t bytes = image.pixels.size();
                                       meter->add(bytes);
                                       return std::shared_ptr<app::GpuTexture>(
                                           new app::GpuTexture(0, image.width, image.height),
                                           [meter, bytes](app::GpuTexture* t) {
                                               meter->remove(bytes);
                                               delete t;
                                           });
                                   },
                               .meter = meter});
    for (auto _ : state) {
        // The same loader serves both iterations and is not cleared between them, so the second is
        // a reload.
        loader.start(config, "", {1920, 1080});
        // Polls before the first look at loading() and again after each sleep. The 1 ms sleep
        // keeps the wait from using a core, and may add about that much to the time.
        for (loader.poll(); loader.loading(); loader.poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read after the loop, so this is the peak over both loads.
    state.counters["peak_MiB"] = static_cast<double>(meter->peak()) / (1024.0 * 1024.0);
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    fs::remove(file);
}
BENCHMARK(BM_SevenFullSizePictures)->Unit(benchmark::kMillisecond)->Iterations(2);

namespace hostile = app::testing::hostile;

// Gives the number on the first line that starts with `key`, or -1 when there is none. The key
// must include its colon, as the rest of the line is parsed: stol skips the blanks and stops at
// the unit, so "VmRSS:   1234 kB" gives 1234.
long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// What a child reports of its load. It crosses the pipe as raw bytes, so it must stay trivially
// copyable, with no strings or pointers. The defaults are also what a failed measurement gives.
struct Outcome {
    double seconds = 0;
    double cpu_seconds = 0;  // of the whole process
    long peak_kib = -1;      // above the memory the process held when the load began
    int decoded = 0;
    int most_threads = 0;  // seen by a load that looks
};

// Raised by a load running in the child. A fork copies memory, so the parent's value stays 0 and
// the next child starts from 0 again.
int most_threads_seen = 0;

// The "Threads:" line holds a bare count with no unit, so the same reader serves.
int thread_count() {
    return static_cast<int>(status_kib("Threads:"));
}

// Adds up the time of all threads, so over a load it can exceed the time elapsed. 2 s and
// 500,000,000 ns give 2.5.
double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `load` in a child process of its own: the child's highest resident memory, reset as the
// load begins, less what it held then, is what the load cost. `load` tells whether it gave a picture.
Outcome measure_in_child(const std::function<bool()>& load) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    // The child gets a copy of the memory, so `load` can use what it captured by reference, but
    // whatever it changes is lost except for what goes through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // Writing 5 here makes Linux reset the peak resident size, VmHWM, to the present size. It
        // comes just before the base is read, so that both start from the same point.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long base = status_kib("VmRSS:");
        const auto begin = std::chrono::steady_clock::now();
        const double cpu_begin = process_cpu_seconds();
        Outcome out;
        out.decoded = load() ? 1 : 0;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        out.cpu_seconds = process_cpu_seconds() - cpu_begin;
        // A peak of 300,000 KiB over a base of 50,000 gives 250,000.
        out.peak_kib = status_kib("VmHWM:") - base;
        out.most_threads = most_threads_seen;
        // The few bytes fit in the pipe's buffer, so the write does not wait for the parent. The
        // child then leaves through _exit, which skips the exit handlers and static destructors it
        // inherited.
        [[maybe_unused]] auto written = ::write(pipe_fds[1], &out, sizeof out);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    Outcome out;
    // The parent has closed its own writing end, so a child that dies before it reports makes this
    // read return 0 instead of waiting for ever. Anything but a whole Outcome is replaced by the
    // defaults.
    if (pid < 0 || ::read(pipe_fds[0], &out, sizeof out) != sizeof out) out = {};
    ::close(pipe_fds[0]);
    // Collects the child after the read, so no zombie process is left.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return out;
}

// The configuration's pictures loaded as the board loads them, for a 1920 x 1080 window.
bool load_as_the_board_does(const config::AppConfig& config) {
    app::PictureLoader loader({.upload = [](const platform::RgbaImage& image, app::TextureFilter) {
        return std::make_shared<app::GpuTexture>(0, image.width, image.height);
    }});
    loader.start(config, "", {1920, 1080});
    for (loader.poll(); loader.loading(); loader.poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Looks at the two places where BM_HostilePicture puts its file: the background, or the custom
    // payment picture.
    return loader.textures().background || loader.textures().payment_custom;
}

// One case of the table. `make` builds the file's bytes when its benchmark runs, so the table
// itself holds no picture data.
struct HostilePicture {
    const char* name;
    std::function<std::string()> make;  // nothing: a named pipe
    enum class As { background, qr_picture, qr_import };
    As as = As::background;  // a QR picture is drawn with nearest pixels; an import is only checked
};

// Each picture is as hostile as the size limits allow (8192 x 8192 pixels, 8 MiB files).
const HostilePicture kHostilePictures[] = {
    {"text_chunks_png", [] { return hostile::png_full_of_text(200, 7'900'000); }},
    {"huge_colour_profile_png", [] { return hostile::png_with_huge_profile(7'999'996); }},
    {"interlaced_8192_png", [] { return hostile::interlaced_png(platform::kMaxImageSide); }},
    {"interlaced_8192_png_qr", [] { return hostile::interlaced_png(platform::kMaxImageSide); },
     HostilePicture::As::qr_picture},
    {"baseline_8192_jpeg_qr", [] { return hostile::baseline_jpeg(8192); }, HostilePicture::As::qr_picture},
    {"baseline_8192_jpeg_qr_import", [] { return hostile::baseline_jpeg(8192); }, HostilePicture::As::qr_import},
    {"progressive_8192_420_jpeg_qr_import", [] { return hostile::progressive_jpeg(8192, TJSAMP_420); },
     HostilePicture::As::qr_import},
    {"progressive_8192_420_jpeg", [] { return hostile::progressive_jpeg(8192, TJSAMP_420); }},
    {"progressive_8192_444_jpeg", [] { return hostile::progressive_jpeg(8192, TJSAMP_444); }},
    {"progressive_8192_442_scans_jpeg", [] { return hostile::jpeg_of_many_scans(8192, 6); }},
    {"progressive_8192_505_scans_jpeg", [] { return hostile::jpeg_of_many_scans(8192, 7); }},
    {"progressive_8192_499_scans_jpeg", [] { return hostile::jpeg_of_scans(8192, 499, false); }},
    {"progressive_8192_499_scans_arithmetic_jpeg", [] { return hostile::jpeg_of_scans(8192, 499, true); }},
    {"progressive_8192_28_scans_arithmetic_jpeg", [] { return hostile::jpeg_of_scans(8192, 28, true); }},
    {"progressive_8192_28_empty_scans_jpeg", [] { return hostile::grey_jpeg_of_empty_scans(8192, 28); }},
    {"progressive_8192_12_full_scans_jpeg", [] { return korvane::test_support::grey_jpeg_full_scans(8192, 12); }},
    {"excess_pixel_data_png", [] { return hostile::png_with_excess_pixel_data(16, 90, 7800); }},
    {"cmyk_8192_jpeg",
     [] {
         return hostile::cmyk_jpeg(8192, 8192, {255, 128, 0, 200}, true);
     }},
    {"named_pipe", nullptr},
};

// Time and peak memory of one hostile picture; `decoded` is 1 when a texture came of it.
void BM_HostilePicture(benchmark::State& state, const HostilePicture& picture) {
    const fs::path file =
        fs::temp_directory_path() / (std::string("korvane-bench-") + picture.name + "-" + std::to_string(::getpid()));
    // A file left at this path would make mkfifo fail.
    fs::remove(file);
    std::size_t bytes = 0;
    // An entry with nullptr has an empty function, which tests false and leads to the named pipe.
    // No code here writes to that pipe, so an ordinary open for reading would block.
    if (picture.make) {
        const std::string content = picture.make();
        // Kept for the report, as the content goes out of scope before the fork. A pipe leaves it
        // at 0.
        bytes = content.size();
        std::ofstream(file, std::ios::binary) << content;
    } else {
        ::mkfifo(file.c_str(), 0600);
    }
    config::AppConfig config;
    // An import takes the other branch too, but its load reads the file directly and does not use
    // the configuration.
    if (picture.as == HostilePicture::As::qr_picture) {
        config.payments.enabled = true;
        config.payments.custom = {true, "", "", file.string(), std::nullopt};
    } else {
        config.branding.background_image = file.string();
    }
    Outcome outcome;
    for (auto _ : state) {
        outcome = measure_in_child([&] {
            if (picture.as == HostilePicture::As::qr_import)
                return app::read_payment_qr_image(file.string()).has_value();
            return load_as_the_board_does(config);
        });
        // The child's own measure of the load, without the cost of the fork or of making the file.
        state.SetIterationTime(outcome.seconds);
    }
    // From KiB to units of a million bytes: 250,000 KiB gives 256.
    state.counters["peak_MB"] = static_cast<double>(outcome.peak_kib) * 1024 / 1e6;
    state.counters["seconds"] = outcome.seconds;
    state.counters["cpu_seconds"] = outcome.cpu_seconds;
    state.counters["decoded"] = outcome.decoded;
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    fs::remove(file);
}

// A progressive 8192 x 8192 background (about a second to decode) and ten rebuilds, 50 ms apart,
// while it is decoded, as hot reloads or "Refresh data sources" give: the peak memory above the
// board's, the threads at most, and the time until the last configuration's picture is there.
void BM_RebuildsDuringADecode(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("korvane-bench-rebuilds-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << hostile::progressive_jpeg(8192, TJSAMP_420);
    config::AppConfig config;
    config.branding.background_image = file.string();
    Outcome outcome;
    for (auto _ : state) {
        outcome = measure_in_child([&] {
            // Made inside the child, since a fork carries over only the calling thread: workers
            // started earlier would not exist there.
            app::PictureLoader loader({.upload = [](const platform::RgbaImage& image, app::TextureFilter) {
                return std::make_shared<app::GpuTexture>(0, image.width, image.height);
            }});
            // Samples the count about every 5 ms, so a thread that lives for less can be missed.
            auto look = [] { most_threads_seen = std::max(most_threads_seen, thread_count()); };
            loader.start(config, "", {1920, 1080});
            // Ten rounds of ten 5 ms sleeps, so the rebuilds spread over about half a second. With
            // the first start that makes eleven loads asked for.
            for (int rebuild = 0; rebuild < 10; ++rebuild) {
                for (int ms = 0; ms < 50; ms += 5) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    look();
                }
                // There is no poll between rebuilds, so results are first taken in the loop that
                // follows.
                loader.clear();
                loader.start(config, "", {1920, 1080});
            }
            for (loader.poll(); loader.loading(); loader.poll()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                look();
            }
            return static_cast<bool>(loader.textures().background);
        });
        // Runs from before the loader is made until the last load is done, the rebuilds and their
        // sleeps included.
        state.SetIterationTime(outcome.seconds);
    }
    state.counters["peak_MB"] = static_cast<double>(outcome.peak_kib) * 1024 / 1e6;
    state.counters["seconds"] = outcome.seconds;
    state.counters["cpu_seconds"] = outcome.cpu_seconds;
    state.counters["threads"] = outcome.most_threads;
    state.counters["decoded"] = outcome.decoded;
    fs::remove(file);
}
BENCHMARK(BM_RebuildsDuringADecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs during static initialisation, before main, so the benchmarks are known when the library
// starts them. The table stands above it in the same file and is therefore filled first.
[[maybe_unused]] const bool registered = [] {
    for (const auto& picture : kHostilePictures)
        benchmark::RegisterBenchmark((std::string("BM_HostilePicture/") + picture.name).c_str(), BM_HostilePicture,
                                     picture)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

}  // namespace
