#include "app/pictures.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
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

namespace {

// The source pixels that output pixel `i` of `out` covers along a side of `in` pixels; when
// shrinking, the spans of consecutive pixels meet, so every source pixel counts once.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t out, std::uint32_t in) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * in / out);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * in / out);
    return {first, std::max(last, first + 1)};
}

// The picture's size within `bounds`, its proportions kept; nothing when it fits already. The
// side that meets its bound first sets the scale; the other is rounded and kept within its bound.
std::optional<std::pair<std::uint32_t, std::uint32_t>> fitted_size(std::uint32_t width, std::uint32_t height,
                                                                   PictureBounds bounds) {
    if (bounds.width == 0 || bounds.height == 0 || width == 0 || height == 0) return std::nullopt;
    if (width <= bounds.width && height <= bounds.height) return std::nullopt;
    if (std::uint64_t{bounds.width} * height <= std::uint64_t{bounds.height} * width)
        return std::pair{bounds.width,
                         static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
                             (std::uint64_t{height} * bounds.width + width / 2) / width, 1, bounds.height))};
    return std::pair{static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
                         (std::uint64_t{width} * bounds.height + height / 2) / height, 1, bounds.width)),
                     bounds.height};
}

// Shrinks a picture handed over one row at a time, top down, so that a decoder need not hold
// the whole of it. Linear pictures average the pixels each new pixel covers, weighting colours
// by their alpha so transparent pixels lend no colour to an edge; nearest ones keep one of them.
class RowShrinker {
public:
    RowShrinker(std::uint32_t width, std::uint32_t height, std::uint32_t out_width, std::uint32_t out_height,
                TextureFilter filter)
        : width_(width),
          height_(height),
          filter_(filter),
          out_{out_width, out_height, std::vector<std::uint8_t>(std::size_t{out_width} * out_height * 4)} {
        if (filter_ == TextureFilter::nearest) {
            for (std::uint32_t x = 0; x < out_width; ++x)
                columns_.push_back(static_cast<std::uint32_t>((std::uint64_t{x} * 2 + 1) * width / (2 * out_width)));
            return;
        }
        sums_.resize(out_width);
        counts_.resize(out_width);
        columns_.resize(width);
        for (std::uint32_t x = 0; x < out_width; ++x) {
            const auto [x0, x1] = span(x, out_width, width);
            counts_[x] = x1 - x0;
            for (std::uint32_t sx = x0; sx < x1; ++sx) columns_[sx] = x;
        }
    }

    // The next source row: `width` pixels of RGBA.
    void add_row(const std::uint8_t* row) {
        if (out_row_ >= out_.height) return;
        if (filter_ == TextureFilter::nearest) {
            const auto wanted =
                static_cast<std::uint32_t>((std::uint64_t{out_row_} * 2 + 1) * height_ / (2 * out_.height));
            if (next_row_++ != wanted) return;
            std::uint8_t* out = &out_.pixels[std::size_t{out_row_} * out_.width * 4];
            for (std::uint32_t x = 0; x < out_.width; ++x)
                std::copy_n(row + std::size_t{columns_[x]} * 4, 4, out + std::size_t{x} * 4);
            ++out_row_;
            return;
        }
        for (std::uint32_t sx = 0; sx < width_; ++sx) {
            const std::uint8_t* p = row + std::size_t{sx} * 4;
            auto& sum = sums_[columns_[sx]];
            sum[0] += std::uint64_t{p[0]} * p[3];
            sum[1] += std::uint64_t{p[1]} * p[3];
            sum[2] += std::uint64_t{p[2]} * p[3];
            sum[3] += p[3];
        }
        const auto [y0, y1] = span(out_row_, out_.height, height_);
        if (++next_row_ < y1) return;
        std::uint8_t* out = &out_.pixels[std::size_t{out_row_} * out_.width * 4];
        for (std::uint32_t x = 0; x < out_.width; ++x) {
            const std::uint64_t count = std::uint64_t{counts_[x]} * (y1 - y0);
            auto& sum = sums_[x];
            std::uint8_t* p = out + std::size_t{x} * 4;
            if (sum[3] > 0)
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
            p[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
            sum = {};
        }
        ++out_row_;
    }

    RgbaImage& image() { return out_; }

private:
    std::uint32_t width_, height_;
    TextureFilter filter_;
    RgbaImage out_;
    std::uint32_t next_row_ = 0;          // source rows seen
    std::uint32_t out_row_ = 0;           // output rows done
    std::vector<std::uint32_t> columns_;  // linear: output column of each source column; nearest: the reverse
    std::vector<std::uint32_t> counts_;   // source columns of each output column
    std::vector<std::array<std::uint64_t, 4>> sums_;
};

// Counts a buffer's bytes with the meter while alive.
class Counted {
public:
    Counted(PixelMeter* meter, std::size_t bytes) : meter_(meter), bytes_(bytes) {
        if (meter_) meter_->add(bytes_);
    }
    ~Counted() {
        if (meter_) meter_->remove(bytes_);
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    PixelMeter* meter_;
    std::size_t bytes_;
};

std::unexpected<std::string> decode_failure(std::string_view cause) {
    return fail("failed to decode image: " + std::string(cause));
}

// libpng reports errors by a long jump back into the function that armed it; the functions
// that arm it below hold no objects with destructors, and the state lives in this record.
struct PngStream {
    std::string_view bytes;
    std::size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    if (count > stream->bytes.size() - stream->position) png_error(png, "the file ends early");
    std::memcpy(out, stream->bytes.data() + stream->position, count);
    stream->position += count;
}

[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    auto* stream = static_cast<PngStream*>(png_get_error_ptr(png));
    std::snprintf(stream->message, sizeof stream->message, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// The header, with the reading set to straight 8-bit RGBA in the sRGB space; false on an error.
bool png_begin(PngStream& stream, std::uint32_t& width, std::uint32_t& height, bool& interlaced) {
    if (setjmp(png_jmpbuf(stream.png))) return false;
    png_set_read_fn(stream.png, &stream, png_read_bytes);
    png_read_info(stream.png, stream.info);
    width = png_get_image_width(stream.png, stream.info);
    height = png_get_image_height(stream.png, stream.info);
    interlaced = png_get_interlace_type(stream.png, stream.info) != PNG_INTERLACE_NONE;
    png_set_gamma(stream.png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    png_set_expand(stream.png);
    png_set_strip_16(stream.png);
    png_set_gray_to_rgb(stream.png);
    png_set_filler(stream.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(stream.png, stream.info);
    return png_get_rowbytes(stream.png, stream.info) == std::size_t{width} * 4;
}

bool png_rows(PngStream& stream, std::uint8_t* row, RowShrinker& shrinker, std::uint32_t height) {
    if (setjmp(png_jmpbuf(stream.png))) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(stream.png, row, nullptr);
        shrinker.add_row(row);
    }
    return true;
}

// A PNG larger than the bounds, shrunk row by row as it is read; nothing when the whole-picture
// decoder should take it (it fits, is interlaced, or its header is at fault: that decoder names
// the fault).
std::optional<Result<RgbaImage>> decode_png_to_fit(std::string_view bytes, PictureBounds bounds, TextureFilter filter,
                                                   PixelMeter* meter) {
    PngStream stream{bytes};
    stream.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, png_failed, png_warned);
    if (stream.png == nullptr) return std::nullopt;
    stream.info = png_create_info_struct(stream.png);
    struct Release {
        PngStream& s;
        ~Release() { png_destroy_read_struct(&s.png, s.info != nullptr ? &s.info : nullptr, nullptr); }
    } release{stream};
    if (stream.info == nullptr) return std::nullopt;
    std::uint32_t width = 0, height = 0;
    bool interlaced = false;
    if (!png_begin(stream, width, height, interlaced) || interlaced) return std::nullopt;
    if (width > platform::kMaxImageSide || height > platform::kMaxImageSide) return std::nullopt;
    const auto size = fitted_size(width, height, bounds);
    if (!size) return std::nullopt;
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    const Counted row_counted(meter, row.size());
    RowShrinker shrinker(width, height, size->first, size->second, filter);
    const Counted out_counted(meter, shrinker.image().pixels.size());
    if (!png_rows(stream, row.data(), shrinker, height)) return decode_failure(std::string("PNG: ") + stream.message);
    return std::move(shrinker.image());
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// A JPEG larger than the bounds, decoded at the smallest of the library's reduced scales that is
// still no smaller than the fitted size, then shrunk to it; nothing when the whole-picture
// decoder should take it.
std::optional<Result<RgbaImage>> decode_jpeg_to_fit(std::string_view bytes, PictureBounds bounds, PixelMeter* meter) {
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    if (!handle) return std::nullopt;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto length = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, length, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > static_cast<int>(platform::kMaxImageSide) ||
        height > static_cast<int>(platform::kMaxImageSide))
        return std::nullopt;
    const auto size = fitted_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), bounds);
    if (!size) return std::nullopt;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int scaled_width = width, scaled_height = height;
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
        if (w >= static_cast<int>(size->first) && h >= static_cast<int>(size->second) && w <= scaled_width &&
            h <= scaled_height) {
            scaled_width = w;
            scaled_height = h;
        }
    }
    RgbaImage scaled{static_cast<std::uint32_t>(scaled_width), static_cast<std::uint32_t>(scaled_height), {}};
    scaled.pixels.resize(std::size_t{scaled.width} * scaled.height * 4);
    const Counted scaled_counted(meter, scaled.pixels.size());
    // Warnings count as failures too: a file cut short decodes "successfully" into a grey half.
    if (tjDecompress2(handle.get(), data, length, scaled.pixels.data(), scaled_width, 0, scaled_height, TJPF_RGBA,
                      TJFLAG_ACCURATEDCT) != 0)
        return decode_failure(std::string("JPEG: ") + tjGetErrorStr2(handle.get()));
    if (scaled.width == size->first && scaled.height == size->second) return scaled;
    RowShrinker shrinker(scaled.width, scaled.height, size->first, size->second, TextureFilter::linear);
    const Counted out_counted(meter, shrinker.image().pixels.size());
    for (std::uint32_t y = 0; y < scaled.height; ++y)
        shrinker.add_row(&scaled.pixels[std::size_t{y} * scaled.width * 4]);
    return std::move(shrinker.image());
}

}  // namespace

std::optional<RgbaImage> scaled_to_fit(const RgbaImage& image, PictureBounds bounds, TextureFilter filter) {
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) return std::nullopt;
    const auto size = fitted_size(image.width, image.height, bounds);
    if (!size) return std::nullopt;
    RowShrinker shrinker(image.width, image.height, size->first, size->second, filter);
    for (std::uint32_t y = 0; y < image.height; ++y) shrinker.add_row(&image.pixels[std::size_t{y} * image.width * 4]);
    return std::move(shrinker.image());
}

Result<RgbaImage> decode_to_fit(std::string_view bytes, PictureBounds bounds, TextureFilter filter, PixelMeter* meter) {
    const auto format = platform::guess_image_format(bytes);
    if (format == platform::ImageFormat::png)
        if (auto fitted = decode_png_to_fit(bytes, bounds, filter, meter)) return std::move(*fitted);
    // Nearest pictures (QR codes) are shrunk from their whole pixels, never from a blurred scale.
    if (format == platform::ImageFormat::jpeg && filter == TextureFilter::linear)
        if (auto fitted = decode_jpeg_to_fit(bytes, bounds, meter)) return std::move(*fitted);
    auto whole = color_image_from_bytes(bytes);
    if (!whole) return whole;
    const Counted whole_counted(meter, whole->pixels.size());
    auto fitted = scaled_to_fit(*whole, bounds, filter);
    if (!fitted) return whole;
    const Counted fitted_counted(meter, fitted->pixels.size());
    return std::move(*fitted);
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
                             auto fitted = decode_to_fit(bytes, window, filter, meter.get());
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
