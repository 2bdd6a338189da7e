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

platform::ImageFit fit_for(PictureBounds bounds, TextureFilter filter) {
    return {bounds.width, bounds.height,
            filter == TextureFilter::nearest ? platform::ImageScaling::nearest : platform::ImageScaling::average};
}

}  // namespace

std::optional<RgbaImage> scaled_to_fit(const RgbaImage& image, PictureBounds bounds, TextureFilter filter) {
    return platform::shrink_to_fit(image, fit_for(bounds, filter));
}

Result<RgbaImage> decode_to_fit(std::string_view bytes, PictureBounds bounds, TextureFilter filter, PixelMeter* meter) {
    return platform::decode_image_to_fit(bytes, fit_for(bounds, filter), meter);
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

// One start's pictures; set aside when the next start or a clear comes. Each start decodes one
// picture at a time under a lock of its own, so a decode that a newer start abandoned holds up
// none of the newer pictures.
struct PictureLoader::Generation {
    std::atomic<bool> abandoned{false};
    std::mutex decode_lock;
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
                      decode = options_.decode, generation = generation_, window, filter]() mutable {
                         if (generation->abandoned) return;
                         // Bytes of this picture that the meter counts while the picture is in the decoder's hands.
                         std::size_t counted = 0;
                         sources.decode = [&](std::string_view bytes) -> std::optional<Result<RgbaImage>> {
                             std::lock_guard one_at_a_time(generation->decode_lock);
                             if (generation->abandoned) return std::nullopt;
                             auto fitted = decode(bytes, window, filter, meter.get());
                             if (fitted && meter) meter->add(counted = pixel_bytes(*fitted));
                             return fitted;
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
