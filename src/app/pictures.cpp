/*
 * Loads the branding and payment pictures in the background and hands them over as textures.
 * `start` gives each wanted picture a worker, which fetches its source, queues any decoding on the
 * shared lane and sends the fitted pixels through a one-shot channel; `poll` uploads what has
 * arrived. `clear` marks the current generation abandoned, which workers and decodes check between
 * steps. The pending list and the textures have no lock, so `start`, `clear` and `poll` belong on
 * one thread; only the lane's queue and the abandoned flag are shared with workers.
 */
#include "app/pictures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>

#include "app/payment_picture.h"
#include "core/unicode.h"

namespace korvane::app {

namespace {

using platform::RgbaImage;

// The member pointer says which texture `poll` fills, so one loop can serve all methods. The name
// is a view of a string literal, so workers may keep it after `start` returns.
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

// Nearest scaling keeps the hard edges between the modules of a QR code, which averaging would
// blur to grey.
platform::ImageFit fit_for(PictureBounds bounds, TextureFilter filter) {
    return {bounds.width, bounds.height,
            filter == TextureFilter::nearest ? platform::ImageScaling::nearest : platform::ImageScaling::average};
}

}  // namespace

std::optional<RgbaImage> scaled_to_fit(const RgbaImage& image, PictureBounds bounds, TextureFilter filter) {
    return platform::shrink_to_fit(image, fit_for(bounds, filter));
}

Result<RgbaImage> decode_to_fit(std::string_view bytes, PictureBounds bounds, TextureFilter filter, PixelMeter* meter,
                                const platform::KeepDecoding& keep_going) {
    return platform::decode_image_to_fit(bytes, fit_for(bounds, filter), meter, keep_going);
}

// An arrival keeps its pixels counted in the meter for as long as it holds them. The count is
// added here and taken back on destruction or when another arrival is assigned over it.
PictureLoader::Arrival::Arrival(RgbaImage picture, std::shared_ptr<PixelMeter> pixel_meter)
    : image(std::move(picture)), meter(std::move(pixel_meter)) {
    if (meter) meter->add(pixel_bytes(image));
}

// The moved-from arrival loses its meter, so its destructor takes nothing back and the bytes stay
// counted once.
PictureLoader::Arrival::Arrival(Arrival&& other) noexcept
    : image(std::move(other.image)), meter(std::move(other.meter)) {
    other.image.pixels.clear();
}

PictureLoader::Arrival& PictureLoader::Arrival::operator=(Arrival&& other) noexcept {
    if (this == &other) return *this;
    // The old picture's bytes must be taken back before `image` is replaced, as the amount is read
    // from its size.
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

// The decodes of every start, run one at a time in the order they came by a worker that lives
// while there are any. A set-aside start's decodes are dropped unrun, and the one running is
// asked at each row and scan whether its start still stands, so however often the board
// rebuilds, one picture is being decoded at a time.
struct PictureLoader::DecodeLane {
    struct Job {
        std::shared_ptr<Generation> generation;
        std::move_only_function<void()> run;  // dropped unrun: its picture is given up
    };
    std::mutex mutex;
    std::deque<Job> jobs;
    bool worker_running = false;

    // The job is queued and `worker_running` checked under one lock, and `work` clears the flag
    // under the same lock once it finds the queue empty. So a new job is either seen by the
    // running worker or starts another. The worker's copy of `lane` keeps the queue alive if the
    // loader is destroyed meanwhile.
    static void submit(const std::shared_ptr<DecodeLane>& lane, Job job) {
        {
            std::lock_guard lock(lane->mutex);
            lane->jobs.push_back(std::move(job));
            if (lane->worker_running) return;
            lane->worker_running = true;
        }
        spawn_worker("picture decode", [lane] { lane->work(); });
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    worker_running = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Catches what `drop` cannot: a job already taken from the queue, or one queued just
            // after the drop. Destroying it unrun also destroys its sender, which wakes the
            // loading worker.
            if (!job.generation->abandoned) job.run();
        }
    }

    // Drops the jobs of a set-aside start; they are destroyed outside the lock.
    void drop(const Generation& generation) {
        std::deque<Job> kept, dropped;
        std::lock_guard lock(mutex);
        for (auto& job : jobs) (job.generation.get() == &generation ? dropped : kept).push_back(std::move(job));
        jobs.swap(kept);
        // `dropped` is destroyed after the lock is given back (declared before it).
    }
};

PictureLoader::PictureLoader() : PictureLoader(Options{}) {}

PictureLoader::PictureLoader(Options options) : options_(std::move(options)), lane_(std::make_shared<DecodeLane>()) {}

PictureLoader::~PictureLoader() {
    clear();
}

void PictureLoader::clear() {
    if (generation_) {
        // The flag is set before the queue is emptied, so a job that slips in after `drop` is
        // still refused by the lane. Workers hold their own reference to the generation and can
        // read the flag after the reset below.
        generation_->abandoned = true;
        lane_->drop(*generation_);
    }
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
                      decode = options_.decode, generation = generation_, lane = lane_, window, filter]() mutable {
                         if (generation->abandoned) return;
                         // Bytes of this picture that the meter counts while the picture is in the decoder's hands.
                         std::size_t counted = 0;
                         sources.decode = [&](std::string_view bytes) -> std::optional<Result<RgbaImage>> {
                             if (generation->abandoned) return std::nullopt;
                             auto [done, decoded] = oneshot_channel<Result<RgbaImage>>();
                             // The closure refers to locals of the loading worker, which holds
                             // only because that worker blocks below until the result is sent or
                             // the job is destroyed.
                             auto run = [&, done = std::move(done)]() mutable {
                                 const platform::KeepDecoding keep_going = [&] { return !generation->abandoned; };
                                 Result<RgbaImage> fitted = fail("failed to decode image: the decoder failed");
                                 // An exception from the decoder becomes a failed result, so the
                                 // waiting worker gets an answer and the lane goes on to its next
                                 // job.
                                 try {
                                     fitted = decode(bytes, window, filter, meter.get(), keep_going);
                                 } catch (const std::exception& e) {
                                     fitted = fail(std::string("failed to decode image: ") + e.what());
                                 }
                                 // Counted before sending, so the loading worker cannot take the
                                 // bytes back before they were added.
                                 if (fitted && meter) meter->add(pixel_bytes(*fitted));
                                 done.send(std::move(fitted));
                             };
                             DecodeLane::submit(lane, {generation, std::move(run)});
                             // This worker waits for its turn; a job dropped unrun ends the wait too.
                             decoded.wait();
                             auto received = decoded.try_recv();
                             if (received.status != RecvStatus::ready) return std::nullopt;
                             // Noted before the abandoned check, so the bytes of a picture given
                             // up here are still taken back after `load` returns.
                             if (*received.value) counted = meter ? pixel_bytes(**received.value) : 0;
                             if (generation->abandoned) return std::nullopt;
                             return std::move(*received.value);
                         };
                         auto image = load(sources);
                         // The count passes from the decode to the arrival: a picture of 100 × 50
                         // pixels was added as 20,000 bytes, is removed here, and is added again
                         // by `Arrival` at its final size.
                         if (meter) meter->remove(counted);
                         // A picture made rather than decoded (a QR code) is fitted here.
                         if (image)
                             if (auto scaled = scaled_to_fit(*image, window, filter)) image = std::move(scaled);
                         // Returning without sending destroys `tx`, which closes the channel and
                         // lets `poll` drop the entry.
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
        // The source and path are copied into the closure, since the worker may outlive the
        // configuration passed to `start`.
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
        // Empty means the worker is still busy. A closed channel goes on to be removed with its
        // texture left unset.
        if (received.status == RecvStatus::empty) continue;
        if (received.status == RecvStatus::ready && *received.value)
            textures_.*(pending.texture) = options_.upload((*received.value)->image, pending.filter);
        // Resetting the receiver makes it invalid, which marks the entry for removal after the
        // loop. The arrival itself lives to the end of this pass, so its bytes stay counted during
        // the upload.
        pending.arrival = {};
    }
    std::erase_if(pending_, [](const Pending& pending) { return !pending.arrival.valid(); });
}

bool PictureLoader::loading() const {
    return !pending_.empty();
}

}  // namespace korvane::app
