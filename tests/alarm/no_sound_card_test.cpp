/*
 * Builds an alarm engine in a process whose sound library is pointed at a card that cannot be
 * found, and checks that this costs exactly one logged warning and no output on standard error.
 * The environment is changed first, then the log sink and the capture are put in place, so that
 * whatever the engine says at start-up is collected. The engine lives in an inner scope, which
 * puts its destruction inside the capture too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "alarm/alarm.h"
#include "core/log.h"

namespace korvane::alarm {
namespace {
namespace fs = std::filesystem;

// Sets a variable for the test's lifetime and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied before the call below, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set at all, so the destructor removes it instead of leaving
    // an empty value.
    std::optional<std::string> old_;
};

// What the process writes to standard error while alive.
class StderrCapture {
public:
    StderrCapture() : file_(fs::temp_directory_path() / ("korvane-stderr-" + std::to_string(::getpid()))) {
        // Text still buffered from before must go to the real standard error, not into the file.
        std::fflush(stderr);
        saved_ = ::dup(2);
        FILE* out = std::fopen(file_.c_str(), "w");
        ::dup2(::fileno(out), 2);
        // Descriptor 2 is a duplicate by now, so closing the stream leaves the file open for
        // writing.
        std::fclose(out);
    }
    std::string stop() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::ifstream in(file_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(file_);
        return text;
    }

private:
    fs::path file_;
    int saved_ = -1;
};

TEST(NoSoundCard, OneWarnAndSilenceAndNothingOnStandardError) {
    // The system's sound library pointed at a card that no machine has.
    const fs::path conf = fs::temp_directory_path() / ("korvane-no-card-" + std::to_string(::getpid()) + ".conf");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // engine starts.
    std::ofstream(conf) << "pcm.!default { type hw card \"korvane_no_card\" }\nctl.!default { type hw card "
                           "\"korvane_no_card\" }\n";
    ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    ScopedEnv config("ALSA_CONFIG_PATH", conf.string());

    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    log::attach("korvane::alarm", sink);
    StderrCapture capture;
    {
        AlarmEngine engine;
        EXPECT_FALSE(engine.has_output());
        engine.tick(true, 10, 30);  // a beep without a device: counted, silent
        EXPECT_EQ(engine.beep_count(), 1u);
    }
    const std::string err = capture.stop();
    log::detach(sink);
    fs::remove(conf);

    EXPECT_EQ(err, "");
    std::vector<std::string> warnings;
    for (const auto& m : sink->last_raw())
        if (m.level >= spdlog::level::warn) warnings.emplace_back(m.payload.data(), m.payload.size());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("no audio output, the Shema beeps stay silent: ")) << warnings[0];
}

}  // namespace
}  // namespace korvane::alarm
