/*
 * Checks when the alarm engine beeps and what its tone looks like. A counting output stands in for
 * the sound device, so each tick is judged by whether it queued samples. The engine keeps state
 * between ticks, so frame order matters and each case starts with a fresh engine.
 */
#include "alarm/alarm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::alarm {
namespace {

struct CountingOutput : AudioOutput {
    // Not owned: the engine takes the output itself, so the count lives with the caller and must
    // outlast it.
    int* played;
    explicit CountingOutput(int* counter) : played(counter) {}
    bool queue(const std::vector<float>&) override {
        ++*played;
        return true;
    }
};

struct Frame {
    bool enabled;
    std::optional<std::int64_t> countdown;
};

TEST(AlarmEngine, BeepsOnceForEachOfTheFirstCountdownSeconds) {
    using F = std::vector<Frame>;
    struct Case {
        const char* name;
        std::uint64_t beeps;
        F frames;
        std::string expected;  // per frame: 'b' beeped, '.' silent
    };
    // The limit counts beeps, not elapsed seconds: with 3 allowed, 5, 3, 2 all beep and 1 is
    // silent. A rise, a disabled frame or an absent countdown starts the count afresh.
    const std::vector<Case> cases = {
        {"three of four seconds", 3, F{{true, 300}, {true, 299}, {true, 298}, {true, 297}}, "bbb."},
        {"two frames in one second", 3, F{{true, 300}, {true, 300}, {true, 299}}, "b.b"},
        {"upward jump starts again", 2, F{{true, 120}, {true, 119}, {true, 118}, {true, 250}, {true, 249}}, "bb.bb"},
        {"skipped second continues", 3, F{{true, 5}, {true, 3}, {true, 2}, {true, 1}}, "bbb."},
        {"sound off then on again", 2, F{{true, 60}, {true, 59}, {false, 58}, {true, 57}, {true, 56}, {true, 55}},
         "bb.bb."},
        {"countdown ends", 2, F{{true, 2}, {true, 1}, {true, std::nullopt}, {true, 600}}, "bb.b"},
        {"no beeps configured", 0, F{{true, 10}, {true, 9}}, ".."},
    };
    for (const auto& c : cases) {
        int played = 0;
        AlarmEngine engine(std::make_unique<CountingOutput>(&played));
        std::string got;
        for (const auto& f : c.frames) {
            int before = played;
            engine.tick(f.enabled, c.beeps, f.countdown);
            got += played > before ? 'b' : '.';
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(AlarmEngine, WithoutOutputTheCountStillAdvances) {
    AlarmEngine engine(nullptr);
    engine.tick(true, 10, 30);
    engine.tick(true, 10, 29);
    EXPECT_EQ(engine.beep_count(), 2u);
    EXPECT_EQ(engine.last_alert_second(), 29);
    // One disabled tick clears both the count and the remembered second.
    engine.tick(false, 10, 28);
    EXPECT_EQ(engine.beep_count(), 0u);
    EXPECT_FALSE(engine.last_alert_second());
}

TEST(BeepSamples, A160MsTone880HzAtItsLevel) {
    auto samples = beep_samples();
    ASSERT_EQ(samples.size(), 7680u);
    float peak = 0;
    int rising_zero_crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
        if (samples[i - 1] < 0 && samples[i] >= 0) ++rising_zero_crossings;
    }
    EXPECT_NEAR(peak, 0.18f, 1e-4f);
    // 880 × 0.16 is 140.8 cycles, so 140 or 141 crossings pass.
    EXPECT_NEAR(rising_zero_crossings, 880 * 0.16, 1.0);
}

}  // namespace
}  // namespace korvane::alarm
