#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/pictures.h"
#include "core/log.h"
#include "platform/image.h"
#include "support/image_encode.h"

namespace korvane::app::testing {

inline std::string solid_png(std::uint32_t w, std::uint32_t h) {
    platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
    return platform::encode_png(img).value();
}

// A PNG of one grey, written row by row at the fastest compression, so a picture of the largest
// size accepted costs neither the memory of its pixels nor seconds to make.
inline std::string large_grey_png(std::uint32_t w, std::uint32_t h) {
    return test_support::grey_png(w, h, false, {}, [](std::uint32_t, std::uint32_t) { return std::uint8_t{200}; });
}

inline std::string solid_jpeg(int w, int h) {
    return test_support::solid_jpeg(w, h, 120, 120, 120, 95);
}

// A small JPEG whose header claims the given size.
inline std::string jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    return test_support::claiming(solid_jpeg(8, 8), w, h);
}

// Stands in for the GPU: a texture of the picture's size whose pixels the meter counts while it lives.
inline PictureLoader::Upload counted_upload(std::shared_ptr<PixelMeter> meter) {
    return [meter = std::move(meter)](const platform::RgbaImage& image, TextureFilter) {
        const std::size_t bytes = image.pixels.size();
        if (meter) meter->add(bytes);
        return std::shared_ptr<GpuTexture>(new GpuTexture(0, image.width, image.height),
                                           [meter, bytes](GpuTexture* texture) {
                                               if (meter) meter->remove(bytes);
                                               delete texture;
                                           });
    };
}

// Polls the loader as the frames would until every picture has arrived or given up. The limit
// only keeps a broken loader from hanging the test.
inline bool finish_loading(PictureLoader& loader, std::chrono::seconds limit = std::chrono::seconds(600)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (loader.poll(); loader.loading(); loader.poll()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline ImVec2 texture_size(const std::shared_ptr<GpuTexture>& texture) {
    return texture ? texture->board_texture().size : ImVec2(0, 0);
}

// Collects the WARN lines of korvane::app while alive.
class WarnCapture {
public:
    WarnCapture() { log::attach("korvane::app", sink_); }
    ~WarnCapture() { log::detach(sink_); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

}  // namespace korvane::app::testing
