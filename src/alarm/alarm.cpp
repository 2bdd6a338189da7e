/*
 * Plays a short beep for each new second of a countdown, up to a set number of seconds. The engine
 * makes the samples once and queues them on an output whenever tick sees a new second. Without a
 * sound device the output is null and the counting goes on silently.
 */
#include "alarm/alarm.h"

#include <SDL.h>
#if defined(__linux__)
#include <alsa/asoundlib.h>
#endif

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "core/log.h"

namespace korvane::alarm {

namespace {

// Owns the device and one reference to SDL's audio subsystem, taken by open_default_output; the
// device must be closed before that reference is given back.
class SdlOutput final : public AudioOutput {
public:
    explicit SdlOutput(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
    ~SdlOutput() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool queue(const std::vector<float>& samples) override {
        // SDL_QueueAudio copies the samples and takes their length in bytes, so the caller may
        // reuse the vector at once.
        if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return false;
        return SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float))) == 0;
    }

private:
    SDL_AudioDeviceID device_;
};

#if defined(__linux__)
// The sound library's own complaints (eight lines on a machine without a sound card) go to the
// debug log rather than to standard error; the one WARN below says what matters.
void sound_library_message(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log::get("korvane::alarm")
        ->debug("ALSA {}:{} ({}): {} error={}", file != nullptr ? file : "", line, function != nullptr ? function : "",
                text, error);
}
#endif

}  // namespace

std::vector<float> beep_samples() {
    constexpr double kFrequency = 880.0;
    constexpr double kLevel = 0.18;
    // Multiplying first matters, as 160 / 1000 alone is 0 in integers. A rate of 48000 would give
    // 7680 samples, 160 ms.
    constexpr std::size_t kCount = kBeepSampleRate * 160 / 1000;
    std::vector<float> samples(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        samples[i] = static_cast<float>(
            kLevel * std::sin(2.0 * std::numbers::pi * kFrequency * static_cast<double>(i) / kBeepSampleRate));
    return samples;
}

std::unique_ptr<AudioOutput> open_default_output() {
#if defined(__linux__)
    snd_lib_error_set_handler(sound_library_message);
#endif
    auto silent = [] {
        log::get("korvane::alarm")->warn("no audio output, the Shema beeps stay silent: {}", SDL_GetError());
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent();
    SDL_AudioSpec want{};
    want.freq = kBeepSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;  // samples are queued, so a beep never waits for the device
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts to the wanted format itself if the device differs.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // The warning comes before the subsystem is closed, while SDL_GetError still tells why the
        // open failed.
        auto none = silent();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return none;
    }
    return std::make_unique<SdlOutput>(device);
}

AlarmEngine::AlarmEngine() : AlarmEngine(open_default_output()) {}

AlarmEngine::AlarmEngine(std::unique_ptr<AudioOutput> output) : output_(std::move(output)), beep_(beep_samples()) {}

// May be called many times a second. With sound_seconds 3, the countdown 10, 10, 9, 8, 7 beeps at
// 10, 9 and 8.
void AlarmEngine::tick(bool sound_enabled, std::uint64_t sound_seconds, std::optional<std::int64_t> countdown) {
    if (!sound_enabled || !countdown) {
        last_alert_second_.reset();
        beep_count_ = 0;
        return;
    }
    const std::int64_t s = *countdown;
    if (last_alert_second_) {
        const std::int64_t p = *last_alert_second_;
        if (s == p) return;
        // A jump up by more than one second counts as a new countdown: 5 to 7 restarts the count,
        // 5 to 6 doesn't. The INT64_MAX test keeps p + 1 from overflowing.
        if (p < INT64_MAX && s > p + 1) beep_count_ = 0;
    }
    last_alert_second_ = s;
    if (beep_count_ >= sound_seconds) return;
    // The second is counted even if there is no output or queueing fails.
    ++beep_count_;
    if (output_) (void)output_->queue(beep_);
}

}  // namespace korvane::alarm
