#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/image_source.h"
#include "app/textures.h"
#include "config/app_config.h"
#include "core/channel.h"
#include "platform/image.h"

namespace korvane::app {

// Bytes of picture pixels alive at once, from decoding until the texture is made.
using PixelMeter = platform::PixelMeter;

// The window's size in pixels: no texture needs to be larger.
struct PictureBounds {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture shrunk, keeping its proportions, to the largest size within `bounds`; nothing when
// it already fits (or the bounds are empty). Linear pictures average the pixels each new pixel
// covers; nearest ones (QR codes) keep one of them, so module edges stay hard.
std::optional<platform::RgbaImage> scaled_to_fit(const platform::RgbaImage& image, PictureBounds bounds,
                                                 TextureFilter filter);

// The picture the bytes hold, fitted to `bounds` as `scaled_to_fit` does, without the whole of a
// large one ever being in memory (see `platform::decode_image_to_fit`). The buffers held
// meanwhile are counted by `meter` when given; `keep_going` is asked at each row and scan.
Result<platform::RgbaImage> decode_to_fit(std::string_view bytes, PictureBounds bounds, TextureFilter filter,
                                          PixelMeter* meter = nullptr, const platform::KeepDecoding& keep_going = {});

// Loads the board's seven pictures without holding a frame: each picture is read or downloaded
// on a worker of its own, so a slow host delays only its own picture. The pictures of every start
// are decoded one at a time, on one worker, and fitted to the window as they are decoded; a start
// drops the decodes of the one before that have not begun, and one under way stops at its next
// row or scan. The UI thread makes the textures as they arrive.
class PictureLoader {
public:
    using Upload = std::function<std::shared_ptr<GpuTexture>(const platform::RgbaImage&, TextureFilter)>;
    using Decode =
        std::function<Result<platform::RgbaImage>(std::string_view bytes, PictureBounds bounds, TextureFilter filter,
                                                  PixelMeter* meter, const platform::KeepDecoding& keep_going)>;
    struct Options {
        ImageSourceOptions sources;
        Upload upload = upload_texture;
        std::shared_ptr<PixelMeter> meter;  // none: nothing is counted
        Decode decode = decode_to_fit;      // tests hold a decode inside it
    };

    PictureLoader();
    explicit PictureLoader(Options options);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Drops the textures and gives up the pictures still on their way.
    void clear();
    // Clears, then starts loading the configuration's pictures: branding first, then each enabled
    // payment method while payments are on.
    void start(const config::AppConfig& config, const std::filesystem::path& config_path, PictureBounds window);
    // Once a frame on the UI thread: makes the textures of the pictures that have arrived.
    void poll();
    // True while a picture of the last start is still on its way.
    bool loading() const;

    const LoadedTextures& textures() const { return textures_; }

    // A decoded picture on its way to the UI thread, counted by the meter while alive.
    struct Arrival {
        platform::RgbaImage image;
        std::shared_ptr<PixelMeter> meter;
        Arrival(platform::RgbaImage picture, std::shared_ptr<PixelMeter> pixel_meter);
        Arrival(Arrival&& other) noexcept;
        Arrival& operator=(Arrival&& other) noexcept;
        ~Arrival();
    };

private:
    struct Pending {
        std::shared_ptr<GpuTexture> LoadedTextures::*texture;
        TextureFilter filter;
        OneshotReceiver<std::optional<Arrival>> arrival;
    };
    struct Generation;
    struct DecodeLane;

    Options options_;
    std::shared_ptr<DecodeLane> lane_;
    std::shared_ptr<Generation> generation_;
    std::vector<Pending> pending_;
    LoadedTextures textures_;
};

}  // namespace korvane::app
