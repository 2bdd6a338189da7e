#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/pictures.h"
#include "platform/image.h"

namespace {
namespace fs = std::filesystem;
using namespace korvane;

// Seven pictures of the largest size accepted (one small PNG file named seven times) loaded for
// a 1920 × 1080 window and loaded again, as a reload does. Reports the time of one load and the
// most picture pixels in memory at once, textures included.
void BM_SevenFullSizePictures(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("korvane-bench-picture-" + std::to_string(::getpid()) + ".png");
    {
        platform::RgbaImage image{
            platform::kMaxImageSide, platform::kMaxImageSide,
            std::vector<std::uint8_t>(std::size_t{platform::kMaxImageSide} * platform::kMaxImageSide * 4)};
        for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i / 4096);
        std::ofstream(file, std::ios::binary) << platform::encode_png(image).value();
    }
    config::AppConfig config;
    config.branding.background_image = file.string();
    config.branding.logo_image = file.string();
    config.payments.enabled = true;
    for (auto* account : {&config.payments.zelle, &config.payments.cash_app, &config.payments.venmo,
                          &config.payments.paypal, &config.payments.custom})
        *account = {true, "", "", file.string(), std::nullopt};

    auto meter = std::make_shared<app::PixelMeter>();
    app::PictureLoader loader({.upload =
                                   [meter](const platform::RgbaImage& image, app::TextureFilter) {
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
        loader.start(config, "", {1920, 1080});
        for (loader.poll(); loader.loading(); loader.poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["peak_MiB"] = static_cast<double>(meter->peak()) / (1024.0 * 1024.0);
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    fs::remove(file);
}
BENCHMARK(BM_SevenFullSizePictures)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
