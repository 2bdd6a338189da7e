#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::alarm {

inline constexpr int kBeepSampleRate = 48000;

// The beep: 880 Hz for 160 ms at 0.18 of full scale, mono float samples at kBeepSampleRate.
std::vector<float> beep_samples();

// Where the beep is played. queue() hands the samples to the device and returns at once.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // False when the device is no longer usable; the beep is then skipped.
    virtual bool queue(const std::vector<float>& samples) = 0;
};

// The platform's default output through SDL audio; nothing, and one WARN, when none can be opened.
std::unique_ptr<AudioOutput> open_default_output();

// Beeps once for each of the first seconds of the Shema countdown.
class AlarmEngine {
public:
    // Opens the default output; without one the engine stays silent.
    AlarmEngine();
    explicit AlarmEngine(std::unique_ptr<AudioOutput> output);

    // Once a frame: the alert's sound switch, the number of beeps and the seconds left (if counting).
    void tick(bool sound_enabled, std::uint64_t sound_seconds, std::optional<std::int64_t> countdown);

    bool has_output() const { return output_ != nullptr; }
    std::optional<std::int64_t> last_alert_second() const { return last_alert_second_; }
    std::uint64_t beep_count() const { return beep_count_; }

private:
    std::unique_ptr<AudioOutput> output_;
    std::vector<float> beep_;
    std::optional<std::int64_t> last_alert_second_;
    std::uint64_t beep_count_ = 0;
};

}  // namespace korvane::alarm
