#include "app/pictures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

#include "app/payment_picture.h"
#include "core/unicode.h"

namespace korvane::app {

namespace {

using platform::RgbaImage;

struct PaymentSlot {
    config::PaymentMethod method;
    std::string_view texture_name;
    std::shared_ptr<GpuTexture> LoadedTextures::*texture;
};

constexpr std::array<PaymentSlot, 5> kPaymentSlots{{
    {config::PaymentMethod::zelle, "payment_zelle", &LoadedTextures::payment_zelle},
    {config::PaymentMethod::cash_app, "payment_cash_app", &LoadedTextures::payment_cash_app},
    {config::PaymentMethod::venmo, "payment_venmo", &LoadedTextures::payment_venmo},
    {config::PaymentMethod::paypal, "payment_paypal", &LoadedTextures::payment_paypal},
    {config::PaymentMethod::custom, "payment_custom", &LoadedTextures::payment_custom},
}};

std::size_t pixel_bytes(const RgbaImage& image) {
    return image.pixels.size();
}

// The source pixels that output pixel `i` of `out` covers along a side of `in` pixels.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t out, std::uint32_t in) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * in / out);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * in / out);
    return {first, std::max(last, first + 1)};
}

}  // namespace

void PixelMeter::add(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    current_ += bytes;
    peak_ = std::max(peak_, current_);
}

void PixelMeter::remove(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    current_ -= std::min(current_, bytes);
}

std::size_t PixelMeter::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t PixelMeter::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::optional<RgbaImage> scaled_to_fit(const RgbaImage& image, PictureBounds bounds, TextureFilter filter) {
    if (bounds.width == 0 || bounds.height == 0 || image.width == 0 || image.height == 0) return std::nullopt;
    if (image.width <= bounds.width && image.height <= bounds.height) return std::nullopt;
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) return std::nullopt;
    // The side that meets its bound first sets the scale; the other is rounded and kept within
    // its own bound.
    std::uint32_t width = bounds.width, height = bounds.height;
    if (std::uint64_t{bounds.width} * image.height <= std::uint64_t{bounds.height} * image.width)
        height = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
            (std::uint64_t{image.height} * bounds.width + image.width / 2) / image.width, 1, bounds.height));
    else
        width = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
            (std::uint64_t{image.width} * bounds.height + image.height / 2) / image.height, 1, bounds.width));

    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    if (filter == TextureFilter::nearest) {
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto sy = static_cast<std::uint32_t>((std::uint64_t{y} * 2 + 1) * image.height / (2 * height));
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto sx = static_cast<std::uint32_t>((std::uint64_t{x} * 2 + 1) * image.width / (2 * width));
                std::copy_n(src + (std::size_t{sy} * image.width + sx) * 4, 4, dst + (std::size_t{y} * width + x) * 4);
            }
        }
        return out;
    }
    // Colours are averaged weighted by their alpha, so transparent pixels lend no colour to the edge.
    std::vector<std::array<std::uint64_t, 4>> sums(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::ranges::fill(sums, std::array<std::uint64_t, 4>{});
        const auto [y0, y1] = span(y, height, image.height);
        for (std::uint32_t sy = y0; sy < y1; ++sy) {
            const std::uint8_t* row = src + std::size_t{sy} * image.width * 4;
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto [x0, x1] = span(x, width, image.width);
                auto& sum = sums[x];
                for (std::uint32_t sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = row + std::size_t{sx} * 4;
                    sum[0] += std::uint64_t{p[0]} * p[3];
                    sum[1] += std::uint64_t{p[1]} * p[3];
                    sum[2] += std::uint64_t{p[2]} * p[3];
                    sum[3] += p[3];
                }
            }
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto [x0, x1] = span(x, width, image.width);
            const std::uint64_t count = std::uint64_t{x1 - x0} * (y1 - y0);
            const auto& sum = sums[x];
            std::uint8_t* p = dst + (std::size_t{y} * width + x) * 4;
            if (sum[3] > 0)
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
            p[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
    }
    return out;
}

PictureLoader::Arrival::Arrival(RgbaImage picture, std::shared_ptr<PixelMeter> pixel_meter)
    : image(std::move(picture)), meter(std::move(pixel_meter)) {
    if (meter) meter->add(pixel_bytes(image));
}

PictureLoader::Arrival::Arrival(Arrival&& other) noexcept
    : image(std::move(other.image)), meter(std::move(other.meter)) {
    other.image.pixels.clear();
}

PictureLoader::Arrival& PictureLoader::Arrival::operator=(Arrival&& other) noexcept {
    if (this == &other) return *this;
    if (meter) meter->remove(pixel_bytes(image));
    image = std::move(other.image);
    meter = std::move(other.meter);
    other.image.pixels.clear();
    return *this;
}

PictureLoader::Arrival::~Arrival() {
    if (meter) meter->remove(pixel_bytes(image));
}

// One start's pictures; set aside when the next start or a clear comes.
struct PictureLoader::Generation {
    std::atomic<bool> abandoned{false};
};

PictureLoader::PictureLoader() : PictureLoader(Options{}) {}

PictureLoader::PictureLoader(Options options) : options_(std::move(options)) {}

PictureLoader::~PictureLoader() {
    clear();
}

void PictureLoader::clear() {
    if (generation_) generation_->abandoned = true;
    generation_.reset();
    pending_.clear();
    textures_ = {};
}

void PictureLoader::start(const config::AppConfig& config, const std::filesystem::path& config_path,
                          PictureBounds window) {
    clear();
    generation_ = std::make_shared<Generation>();

    using Load = std::function<std::optional<RgbaImage>(const ImageSourceOptions&)>;
    auto launch = [&](std::shared_ptr<GpuTexture> LoadedTextures::*texture, TextureFilter filter, Load load) {
        auto [tx, rx] = oneshot_channel<std::optional<Arrival>>();
        pending_.push_back({texture, filter, std::move(rx)});
        spawn_worker("picture",
                     [tx = std::move(tx), load = std::move(load), sources = options_.sources, meter = options_.meter,
                      lock = decode_lock_, generation = generation_, window, filter]() mutable {
                         if (generation->abandoned) return;
                         // Bytes of this picture that the meter counts while the picture is in the decoder's hands.
                         std::size_t counted = 0;
                         sources.decode = [&](std::string_view bytes) -> std::optional<Result<RgbaImage>> {
                             std::lock_guard one_at_a_time(*lock);
                             if (generation->abandoned) return std::nullopt;
                             auto decoded = color_image_from_bytes(bytes);
                             if (!decoded) return decoded;
                             if (meter) meter->add(pixel_bytes(*decoded));
                             auto scaled = scaled_to_fit(*decoded, window, filter);
                             if (!scaled) {
                                 counted = pixel_bytes(*decoded);
                                 return decoded;
                             }
                             if (meter) {
                                 meter->add(pixel_bytes(*scaled));
                                 meter->remove(pixel_bytes(*decoded));
                             }
                             counted = pixel_bytes(*scaled);
                             return std::move(*scaled);
                         };
                         auto image = load(sources);
                         if (meter) meter->remove(counted);
                         // A picture made rather than decoded (a QR code) is fitted here.
                         if (image)
                             if (auto scaled = scaled_to_fit(*image, window, filter)) image = std::move(scaled);
                         if (!image || generation->abandoned) return;
                         tx.send(Arrival(std::move(*image), std::move(meter)));
                     });
    };

    struct Branding {
        std::shared_ptr<GpuTexture> LoadedTextures::*texture;
        std::string_view name;
        const std::optional<std::string>& source;
    };
    for (const Branding& picture :
         {Branding{&LoadedTextures::background, "background", config.branding.background_image},
          Branding{&LoadedTextures::logo, "logo", config.branding.logo_image}}) {
        // A blank source means no picture: no worker and no log line.
        if (!picture.source || is_blank(*picture.source)) continue;
        launch(picture.texture, TextureFilter::linear,
               [name = picture.name, source = picture.source, config_path](const ImageSourceOptions& options) {
                   return load_image_source(name, source, config_path, options);
               });
    }
    if (!config.payments.enabled) return;
    for (const auto& slot : kPaymentSlots) {
        const auto& account = config::payment_account(config.payments, slot.method);
        if (!account.enabled) continue;
        launch(slot.texture, TextureFilter::nearest,
               [slot, account, payments = config.payments, config_path](const ImageSourceOptions& options) {
                   return load_payment_picture(slot.texture_name, slot.method, account, payments, config_path, options);
               });
    }
}

void PictureLoader::poll() {
    for (auto& pending : pending_) {
        if (!pending.arrival.valid()) continue;
        auto received = pending.arrival.try_recv();
        if (received.status == RecvStatus::empty) continue;
        if (received.status == RecvStatus::ready && *received.value)
            textures_.*(pending.texture) = options_.upload((*received.value)->image, pending.filter);
        pending.arrival = {};
    }
    std::erase_if(pending_, [](const Pending& pending) { return !pending.arrival.valid(); });
}

bool PictureLoader::loading() const {
    return !pending_.empty();
}

}  // namespace korvane::app
