#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "alarm/alarm.h"

namespace korvane::alarm {
namespace {
using namespace std::chrono_literals;

// Runs of sounding samples in the raw output, as (first sample, length); gaps shorter than a
// few samples are the sine's own zero crossings.
std::vector<std::pair<std::size_t, std::size_t>> tones(const std::vector<float>& samples) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t last_loud = 0;
    bool in_tone = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < 1e-3f) {
            if (in_tone && i - last_loud > 16) in_tone = false;
            continue;
        }
        if (!in_tone) out.emplace_back(i, 0);
        in_tone = true;
        last_loud = i;
        out.back().second = i - out.back().first + 1;
    }
    return out;
}

TEST(DiskAudio, OneToneASecondForTheConfiguredSeconds) {
    const auto file = std::filesystem::temp_directory_path() / ("korvane-beeps-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // When each beep was queued: a loaded machine oversleeps, so the tones are compared with the
    // moments the frames really ran, not with the nominal second.
    std::vector<std::chrono::steady_clock::time_point> queued;
    {
        AlarmEngine engine;
        ASSERT_TRUE(engine.has_output());
        // Frames every quarter second through a countdown of five seconds; three beeps configured.
        for (int frame = 0; frame < 20; ++frame) {
            auto started = std::chrono::steady_clock::now();
            const auto before = engine.beep_count();
            engine.tick(true, 3, 300 - frame / 4);
            if (engine.beep_count() > before) queued.push_back(started);
            // The tone is queued: the frame goes on at once.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
            std::this_thread::sleep_for(250ms);
        }
    }
    ASSERT_EQ(queued.size(), 3u);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    std::filesystem::remove(file);

    auto found = tones(samples);
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(found[i].second), 7680.0, 64.0);
        if (i > 0) {
            // As far apart as the frames that queued them (about a second), give or take the
            // device's buffering.
            const double apart = std::chrono::duration<double>(queued[i] - queued[i - 1]).count();
            EXPECT_GT(apart, 0.9);
            EXPECT_NEAR(static_cast<double>(found[i].first - found[i - 1].first), apart * 48000.0, 12000.0);
        }
    }
}

}  // namespace
}  // namespace korvane::alarm
