#pragma once

#include <png.h>
#include <turbojpeg.h>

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

namespace korvane::app::testing {

inline std::string solid_png(std::uint32_t w, std::uint32_t h) {
    platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
    return platform::encode_png(img).value();
}

// A PNG of one grey, written row by row at the fastest compression, so a picture of the largest
// size accepted costs neither the memory of its pixels nor seconds to make.
inline std::string large_grey_png(std::uint32_t w, std::uint32_t h) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(w, 200);
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::string solid_jpeg(int w, int h) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 120);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// A small JPEG whose header claims the given size.
inline std::string jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    std::string jpeg = solid_jpeg(8, 8);
    std::size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = static_cast<char>(h >> 8);
    jpeg[sof + 6] = static_cast<char>(h);
    jpeg[sof + 7] = static_cast<char>(w >> 8);
    jpeg[sof + 8] = static_cast<char>(w);
    return jpeg;
}

// Stands in for the GPU: a texture of the picture's size whose pixels the meter counts while it lives.
inline PictureLoader::Upload counted_upload(std::shared_ptr<PixelMeter> meter) {
    return [meter](const platform::RgbaImage& image, TextureFilter) {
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
    WarnCapture() : logger_(log::get("korvane::app")) { logger_->sinks().push_back(sink_); }
    ~WarnCapture() { logger_->sinks().pop_back(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

}  // namespace korvane::app::testing
