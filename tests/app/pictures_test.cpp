/*
 * Exercises picture loading from the configuration to the finished texture: which pictures are
 * loaded, how they are scaled, and what a load may cost in memory and CPU time. PictureLoader
 * tests call start, let finish_loading run until the load is done or a time limit passes, then
 * look at textures(). The loader takes its upload, pixel meter and decoder as options, so tests
 * can count bytes or hold a decode at a chosen point. The DecodeToFit and ScaledToFit tests call
 * the functions beneath the loader directly and compare sizes and pixels.
 */
#include "app/pictures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/hostile_pictures.h"
#include "app/image_test_support.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {
namespace fs = std::filesystem;
using config::PaymentMethod;
using namespace testing;
namespace hostile = testing::hostile;

// CPU time of the whole process, so work on the loader's own threads is counted, while time spent
// waiting or lost to a busy machine is not.
double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(PictureLoader, PaymentPicturesOnlyForEnabledAccountsWhilePaymentsAreOn) {
    config::AppConfig config;
    const std::string uri = "data:image/png;base64," + platform::base64_encode(solid_png(4, 4));
    config.branding.background_image = uri;
    // A path of blanks counts as no picture: the logo stays empty and no warning is logged.
    config.branding.logo_image = "   ";
    // payments.enabled is still at its default here, so even an enabled account with a picture of
    // its own must not load one in the first round.
    config.payments.zelle = {true, "", "", "", uri};
    config.payments.venmo = {true, "", "https://venmo.com/u/Shul", "", std::nullopt};
    config.payments.paypal = {false, "", "", "", uri};
    config.payments.cash_app.enabled = false;

    WarnCapture capture;
    PictureLoader loader({.upload = counted_upload(nullptr)});
    loader.start(config, "", {1280, 720});
    ASSERT_TRUE(finish_loading(loader));
    EXPECT_TRUE(loader.textures().background);
    EXPECT_FALSE(loader.textures().logo);
    for (auto m : {PaymentMethod::zelle, PaymentMethod::venmo, PaymentMethod::paypal})
        EXPECT_FALSE(loader.textures().payment_loaded(m));

    config.payments.enabled = true;
    // The same loader is started again, so this is a reload with the changed configuration and not
    // a first load.
    loader.start(config, "", {1280, 720});
    ASSERT_TRUE(finish_loading(loader));
    const auto& on = loader.textures();
    EXPECT_TRUE(on.payment_loaded(PaymentMethod::zelle));
    // Venmo has a link and no picture, so what is loaded here is the code generated from the link.
    EXPECT_TRUE(on.payment_loaded(PaymentMethod::venmo));
    // PayPal has a valid picture but its account is off, which is enough to leave it out even with
    // payments on.
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::paypal));
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::cash_app));
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::custom));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(PictureLoader, SevenFullSizePicturesAreDecodedOneAtATimeAlsoAcrossAReload) {
    // One small file of the largest picture accepted, named by all seven pictures.
    const fs::path file = fs::temp_directory_path() / ("korvane-full-size-" + std::to_string(::getpid()) + ".png");
    std::ofstream(file, std::ios::binary) << large_grey_png(platform::kMaxImageSide, platform::kMaxImageSide);
    config::AppConfig config;
    config.branding.background_image = file.string();
    config.branding.logo_image = file.string();
    config.payments.enabled = true;
    for (auto* account : {&config.payments.zelle, &config.payments.cash_app, &config.payments.venmo,
                          &config.payments.paypal, &config.payments.custom})
        *account = {true, "", "", file.string(), std::nullopt};

    auto meter = std::make_shared<PixelMeter>();
    PictureLoader loader({.upload = counted_upload(meter), .meter = meter});
    // A square picture in a 1280 by 720 window is limited by the height and becomes 720 by 720:
    // 2,073,600 bytes at 4 bytes a pixel.
    const std::size_t fitted = std::size_t{720} * 720 * 4;
    // The seven textures and the picture being fitted, and a decoder's row or two: never a
    // picture at its full 256 MiB, and never two configurations' pictures at once.
    const std::size_t bound = 8 * fitted + std::size_t{platform::kMaxImageSide} * 4 * 2;
    WarnCapture capture;
    // The meter is not reset between the rounds, so the peak covers the reload too. Keeping the
    // old seven textures until seven new ones were ready would take 14 fitted pictures and break
    // the bound of 8.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "start" : "reload");
        loader.start(config, "", {1280, 720});
        ASSERT_TRUE(finish_loading(loader));
        for (const auto* texture :
             {&loader.textures().background, &loader.textures().logo, &loader.textures().payment_zelle,
              &loader.textures().payment_cash_app, &loader.textures().payment_venmo, &loader.textures().payment_paypal,
              &loader.textures().payment_custom}) {
            EXPECT_EQ(texture_size(*texture).x, 720.0f);
            EXPECT_EQ(texture_size(*texture).y, 720.0f);
        }
        EXPECT_EQ(meter->current(), 7 * fitted) << "only the textures are left";
        EXPECT_LE(meter->peak(), bound) << "peak " << meter->peak() / (1024 * 1024) << " MiB";
    }
    loader.clear();
    // Zero means that what was counted for the textures has been given back, so nothing counted
    // outlives clear().
    EXPECT_EQ(meter->current(), 0u);
    EXPECT_TRUE(capture.lines().empty());
    fs::remove(file);
}

// Pictures made to cost memory or time, and a named pipe, each the background of a configuration
// loaded by the real loader: each is decoded, or refused with one WARN, within a bound of the
// process's CPU time far above what a decode takes (those that cost most took 9 to 21 s).
TEST(PictureLoader, HostilePicturesAreDecodedOrRefusedWithOneWarning) {
    const fs::path dir = fs::temp_directory_path() / ("korvane-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path pipe = dir / "pipe.png";
    // Opening a pipe to read blocks until somebody writes to it, so a loader that did not look at
    // the file's type would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string bytes;    // written to dir / name, unless the name is the pipe's
        ImVec2 size;          // (0, 0): no picture
        std::string warning;  // the one WARN, or "" for none
        bool timed = false;   // held to 2 s of CPU; the others are about memory
    };
    // The hostile files are built here, before the clock is read, so making them does not count as
    // decoding time. Pictures smaller than the window keep their size; the square ones that are
    // larger come out as 720 by 720.
    const std::vector<Case> cases = {
        {"text.png", hostile::png_full_of_text(20, 4'000'000), {16, 16}, ""},
        {"profile.png", hostile::png_with_huge_profile(7'999'996), {16, 16}, ""},
        {"interlaced.png", hostile::interlaced_png(platform::kMaxImageSide), {720, 720}, ""},
        {"scans.jpg",
         hostile::jpeg_of_many_scans(64, 7),
         {0, 0},
         "failed decoding image background: failed to decode image: JPEG: the picture has 505 scans, more than the "
         "limit of 48"},
        {"499-scans.jpg",
         hostile::grey_jpeg_of_empty_scans(platform::kMaxImageSide, 499),
         {0, 0},
         "failed decoding image background: failed to decode image: JPEG: the picture has 499 scans, more than the "
         "limit of 48",
         true},
        {"arithmetic.jpg",
         hostile::jpeg_of_scans(512, 499, true),
         {0, 0},
         "failed decoding image background: failed to decode image: JPEG: the picture has 499 scans, more than the "
         "limit of 48",
         true},
        {"arithmetic-few-scans.jpg", hostile::jpeg_of_scans(512, 20, true), {512, 512}, "", true},
        {"many-scans-at-the-limit.jpg",
         hostile::grey_jpeg_of_empty_scans(4096, platform::kMaxJpegScans),
         {720, 720},
         "",
         true},
        // Scans over the largest picture that ask for more work than the limit allows.
        {"too-much-work.jpg",
         hostile::grey_jpeg_of_empty_scans(platform::kMaxImageSide, platform::kMaxJpegScans),
         {0, 0},
         "failed decoding image background: failed to decode image: JPEG: the picture's scans would take longer to "
         "decode than the limit allows",
         true},
        {"excess-pixel-data.png", hostile::png_with_excess_pixel_data(16, 90, 7800), {16, 16}, "", true},
        {"cmyk.jpg", hostile::cmyk_jpeg(64, 32, {0, 0, 0, 0}, true), {64, 32}, ""},
        {"pipe.png", "", {0, 0}, "failed reading image " + pipe.string() + ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipe must not be written: opening it for output would block, as nobody is reading
        // it.
        if (dir / c.name != pipe) std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        config::AppConfig config;
        config.branding.background_image = (dir / c.name).string();
        WarnCapture capture;
        // A new loader for each case, so that a refused picture cannot be mistaken for the texture
        // of the case before it.
        PictureLoader loader({.upload = counted_upload(nullptr)});
        const double cpu_before = process_cpu_seconds();
        loader.start(config, "", {1280, 720});
        // The 60 s are a limit on waiting, so that a stuck load ends as a failure; the 2 s below
        // are CPU time and hold for the timed cases alone.
        const bool finished = finish_loading(loader, std::chrono::seconds(60));
        const double cpu_seconds = process_cpu_seconds() - cpu_before;
        if (c.timed) {
            EXPECT_LT(cpu_seconds, 2.0);
        }
        // Lets go of a reader that did wait on the pipe, so that a failure here ends.
        if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        // This comes after the open above because a failed ASSERT leaves the test at once. With
        // O_NONBLOCK that open fails immediately when no reader is waiting, so it does nothing on
        // a good run.
        ASSERT_TRUE(finished);
        EXPECT_EQ(texture_size(loader.textures().background).x, c.size.x);
        EXPECT_EQ(texture_size(loader.textures().background).y, c.size.y);
        if (c.warning.empty())
            EXPECT_TRUE(capture.lines().empty());
        else
            EXPECT_EQ(capture.lines(), std::vector<std::string>{c.warning});
    }
    fs::remove_all(dir);
}

TEST(DecodeToFit, LargePicturesComeOutAsTheirWholeDecodeScaledDown) {
    // A picture with detail in both directions, so every averaged pixel is checked.
    platform::RgbaImage image{1500, 700, std::vector<std::uint8_t>(std::size_t{1500} * 700 * 4)};
    // Each fourth byte is alpha, from 195 to 255; the others run from 0 to 250. Pixel 1, for
    // example, is 7, 8, 10, 254. The periods 61 and 251 do not divide the width of 1500, so
    // neighbouring rows differ as well.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 - i / 4 % 61 : i * 7 / 4 % 251);
    const std::string png = platform::encode_png(image).value();
    const PictureBounds window{640, 360};
    for (auto filter : {TextureFilter::linear, TextureFilter::nearest}) {
        auto streamed = decode_to_fit(png, window, filter);
        ASSERT_TRUE(streamed) << streamed.error();
        // Equality is exact: decoding and shrinking in one go may not differ by a single rounding
        // step from scaling the whole picture. The picture is larger than the window, so
        // scaled_to_fit does return one.
        EXPECT_EQ(*streamed, *scaled_to_fit(image, window, filter));
    }
    // A JPEG is decoded at a reduced scale first: the size is the same, the colour nearly so.
    const std::string jpeg = solid_jpeg(3000, 1000);
    auto scaled = decode_to_fit(jpeg, {1280, 720}, TextureFilter::linear);
    ASSERT_TRUE(scaled) << scaled.error();
    EXPECT_EQ(scaled->width, 1280u);
    // The width sets the scale: 1000 * 1280 / 3000 = 426.67, rounded to 427.
    EXPECT_EQ(scaled->height, 427u);
    auto whole = color_image_from_bytes(jpeg);
    // The picture has one colour, so the first pixel of the full decode serves as reference for
    // each pixel; i % 4 picks the matching channel.
    for (std::size_t i = 0; i < scaled->pixels.size(); ++i)
        ASSERT_NEAR(scaled->pixels[i], whole->pixels[i % 4], 2) << i;
    // A small picture is left as it is; damage is reported as the decoder's failure.
    EXPECT_EQ(decode_to_fit(png, {1500, 700}, TextureFilter::linear), image);
    // The first half keeps the PNG signature, so the data is still recognised and the failure
    // comes from the PNG decoder, as the prefix of the message shows.
    std::string cut = png.substr(0, png.size() / 2);
    EXPECT_TRUE(decode_to_fit(cut, window, TextureFilter::linear).error().starts_with("failed to decode image: PNG: "));
    EXPECT_TRUE(
        decode_to_fit("not a picture", window, TextureFilter::linear).error().starts_with("failed to decode image: "));
}

TEST(DecodeToFit, ProgressiveJpegsOfMoreThanFourDozenScansAreRefused) {
    // Both sides of the limit, 48 and 49 scans, with and without arithmetic coding, so that
    // neither kind of JPEG gets past the count.
    struct Case {
        int scans;
        bool arithmetic;
        bool decoded;
    } cases[] = {{platform::kMaxJpegScans, false, true},
                 {platform::kMaxJpegScans, true, true},
                 {platform::kMaxJpegScans + 1, false, false},
                 {platform::kMaxJpegScans + 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scans) + (c.arithmetic ? " arithmetic" : ""));
        auto image =
            decode_to_fit(hostile::jpeg_of_scans(64, c.scans, c.arithmetic), {1280, 720}, TextureFilter::linear);
        EXPECT_EQ(image.has_value(), c.decoded);
        if (!c.decoded) {
            // The numbers are written out, here and in the hostile cases above, so a change of
            // kMaxJpegScans has to be carried into these texts too.
            EXPECT_EQ(image.error(),
                      "failed to decode image: JPEG: the picture has 49 scans, more than the limit of 48");
        }
    }
}

TEST(DecodeToFit, CmykJpegsAreConvertedToRgb) {
    // Inks as Adobe's programs store them (255 is no ink): no cyan, half magenta, full yellow, a
    // little black; and black alone.
    struct Case {
        // Stored this way, a colour is its ink value times the black value over 255. For the first
        // case red is 255 * 200 / 255 = 200, green 128 * 200 / 255 = 100 and blue 0.
        std::array<unsigned char, 4> inks;
        std::array<int, 3> rgb;
    } cases[] = {{{255, 128, 0, 200}, {200, 100, 0}}, {{255, 255, 255, 0}, {0, 0, 0}}};
    // The same inks, stored directly or as YCCK, must give the same colours.
    for (bool ycck : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
            // 40 by 24 in a 20 by 20 window is halved to 20 by 12, so conversion is tested
            // together with scaling.
            auto image = decode_to_fit(hostile::cmyk_jpeg(40, 24, c.inks, ycck), {20, 20}, TextureFilter::linear);
            ASSERT_TRUE(image) << image.error();
            EXPECT_EQ(image->width, 20u);
            EXPECT_EQ(image->height, 12u);
            for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
                // JPEG is lossy, hence the tolerance of 3. Alpha is not stored in the file and
                // must be exactly 255.
                for (int k = 0; k < 3; ++k) ASSERT_NEAR(image->pixels[i + k], c.rgb[k], 3) << i;
                ASSERT_EQ(image->pixels[i + 3], 255);
            }
        }
}

TEST(PictureLoader, ANewConfigurationsPicturesDoNotWaitForAnAbandonedDecode) {
    // The first configuration's decode is held inside the decoder, asking at each row whether to
    // go on, as the decoders do; the test never lets it go.
    struct Held {
        std::promise<void> entered;
        std::atomic<int> calls{0};
    };
    // Shared with the decode function, which holds its own reference, so the state stays alive for
    // as long as the loader keeps that function.
    auto held = std::make_shared<Held>();
    PictureLoader loader({.upload = counted_upload(nullptr),
                          .decode = [held](std::string_view bytes, PictureBounds bounds, TextureFilter filter,
                                           PixelMeter* meter, const platform::KeepDecoding& keep_going) {
                              // The first call alone is held; later ones go straight to the real
                              // decoder. This also keeps set_value to a single call, as a second
                              // would throw.
                              if (held->calls++ == 0) {
                                  held->entered.set_value();
                                  while (keep_going()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }
                              // After the wait keep_going has answered false, so for the held
                              // decode this call is the one that gives up.
                              return decode_to_fit(bytes, bounds, filter, meter, keep_going);
                          }});
    config::AppConfig config;
    config.branding.background_image = "data:image/png;base64," + platform::base64_encode(solid_png(4, 4));
    loader.start(config, "", {1280, 720});
    // Without this wait the second start could come before the first decode has begun, and nothing
    // would be abandoned halfway.
    held->entered.get_future().wait();

    config.branding.background_image = "data:image/png;base64," + platform::base64_encode(solid_png(6, 6));
    loader.start(config, "", {1280, 720});
    EXPECT_TRUE(finish_loading(loader, std::chrono::seconds(60)));
    EXPECT_EQ(texture_size(loader.textures().background).x, 6.0f);
    // One more poll gives a late result of the first configuration the chance to show up; its
    // picture is 4 wide, the new one 6.
    loader.poll();
    EXPECT_EQ(texture_size(loader.textures().background).x, 6.0f) << "the abandoned picture never arrives";
}

TEST(PictureLoader, TenRebuildsDuringADecodeLeaveOneDecodeRunning) {
    // Seven pictures of the largest size accepted. The first decode is held at its first row,
    // inside the real decoder and with its buffers taken, until the test lets it go.
    const fs::path file = fs::temp_directory_path() / ("korvane-rebuilds-" + std::to_string(::getpid()) + ".png");
    std::ofstream(file, std::ios::binary) << large_grey_png(platform::kMaxImageSide, platform::kMaxImageSide);
    config::AppConfig config;
    config.branding.background_image = file.string();
    config.branding.logo_image = file.string();
    config.payments.enabled = true;
    for (auto* account : {&config.payments.zelle, &config.payments.cash_app, &config.payments.venmo,
                          &config.payments.paypal, &config.payments.custom})
        *account = {true, "", "", file.string(), std::nullopt};
    struct Held {
        std::promise<void> entered, release;
        // Made from release by its initializer, so release has to be declared before it.
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> calls{0}, running{0}, most_running{0};
        // A plain string, written by the decoding thread and read by the test once finish_loading
        // has seen the later pictures in.
        std::string held_outcome;
    };
    auto held = std::make_shared<Held>();
    auto meter = std::make_shared<PixelMeter>();
    PictureLoader loader({.upload = counted_upload(meter),
                          .meter = meter,
                          .decode = [held](std::string_view bytes, PictureBounds bounds, TextureFilter filter,
                                           PixelMeter* decoder_meter, const platform::KeepDecoding& keep_going) {
                              const int running = ++held->running;
                              // Raises the maximum without a lock. When the exchange fails, most
                              // is reloaded: with running at 2 and another thread having just
                              // stored 3, the loop ends and 3 stays.
                              for (int most = held->most_running;
                                   running > most && !held->most_running.compare_exchange_weak(most, running);) {
                              }
                              const bool first = held->calls++ == 0;
                              bool waited = false;
                              // The real decoder calls this function as it goes, so the wait
                              // happens inside it, with its buffers already taken and counted by
                              // the meter.
                              auto image = decode_to_fit(bytes, bounds, filter, decoder_meter, [&] {
                                  // The function is called again for later rows; waited makes the
                                  // stop happen once, since the promise can be set a single time.
                                  if (first && !waited) {
                                      waited = true;
                                      held->entered.set_value();
                                      held->released.wait();
                                  }
                                  // By the time the held decode gets here its configuration has
                                  // been replaced, so the answer is no and it stops.
                                  return keep_going();
                              });
                              if (first) held->held_outcome = image ? "decoded" : image.error();
                              --held->running;
                              return image;
                          }});
    const PictureBounds window{1280, 720};
    loader.start(config, "", window);
    held->entered.get_future().wait();
    // These starts return while the decode is still held; a start that waited for it would hang
    // the test, as the release comes further down.
    for (int rebuild = 0; rebuild < 10; ++rebuild) loader.start(config, "", window);
    // Nothing of the last configuration is decoded while the abandoned decode is held: a loader
    // that decoded beside it would have the pictures by now.
    EXPECT_FALSE(finish_loading(loader, std::chrono::seconds(1)));
    EXPECT_EQ(held->running, 1);
    held->release.set_value();
    ASSERT_TRUE(finish_loading(loader));

    EXPECT_EQ(held->held_outcome, "failed to decode image: PNG: given up") << "stopped at its next row";
    EXPECT_EQ(held->most_running, 1);
    // One held decode and the seven of the last configuration. Had each rebuild decoded its seven,
    // there would be up to 71.
    EXPECT_EQ(held->calls, 1 + 7) << "the ten abandoned configurations' decodes were dropped unrun";
    EXPECT_TRUE(loader.textures().background);
    const std::size_t fitted = std::size_t{720} * 720 * 4;
    EXPECT_LE(meter->peak(), 8 * fitted + std::size_t{platform::kMaxImageSide} * 4 * 2)
        << "peak " << meter->peak() / (1024 * 1024) << " MiB";
    loader.clear();
    fs::remove(file);
}

TEST(ScaledToFit, KeepsTheProportionsWithinTheWindow) {
    struct Case {
        std::uint32_t width, height;
        PictureBounds bounds;
        std::uint32_t fitted_width, fitted_height;  // 0: left as it is
    };
    // 2000 by 400 is scaled by 0.64 to 1280 by 256, and 400 by 2000 by 0.36 to 144 by 720. For
    // 1281 by 1 the height must stay 1 and not drop to 0. A picture that just fills the window
    // counts as fitting.
    const std::vector<Case> cases = {
        {2000, 400, {1280, 720}, 1280, 256}, {400, 2000, {1280, 720}, 144, 720}, {2048, 2048, {1920, 1080}, 1080, 1080},
        {1281, 1, {1280, 720}, 1280, 1},     {1280, 720, {1280, 720}, 0, 0},     {640, 360, {1280, 720}, 0, 0},
    };
    for (const auto& c : cases) {
        // With the same value in each byte, alpha included, averaging must return exactly 9;
        // another value would show wrong weights or rounding.
        platform::RgbaImage image{c.width, c.height, std::vector<std::uint8_t>(std::size_t{c.width} * c.height * 4, 9)};
        for (auto filter : {TextureFilter::linear, TextureFilter::nearest}) {
            // An empty result means that no scaling is needed and the caller's picture can be used
            // as it is.
            auto fitted = scaled_to_fit(image, c.bounds, filter);
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            EXPECT_EQ(fitted ? fitted->width : 0u, c.fitted_width);
            EXPECT_EQ(fitted ? fitted->height : 0u, c.fitted_height);
            if (fitted) {
                EXPECT_EQ(fitted->pixels, std::vector<std::uint8_t>(fitted->pixels.size(), 9));
            }
        }
    }
}

TEST(ScaledToFit, LinearAveragesByAlphaAndNearestKeepsHardEdges) {
    // Opaque red beside a transparent pixel whose colour must not bleed in, and a black-white
    // pair of columns, each halved.
    const platform::RgbaImage red_clear{4, 1, {255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0}};
    auto linear = scaled_to_fit(red_clear, {2, 2}, TextureFilter::linear);
    ASSERT_TRUE(linear);
    // Alpha is (255 + 0) / 2, rounded to 128. Colour is weighted by alpha, so the transparent blue
    // counts for nothing and red stays 255; a plain average would give 128, 0, 128.
    EXPECT_EQ(linear->pixels, (std::vector<std::uint8_t>{255, 0, 0, 128, 255, 0, 0, 128}));

    const platform::RgbaImage stripes{4, 1, {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
    auto nearest = scaled_to_fit(stripes, {2, 2}, TextureFilter::nearest);
    ASSERT_TRUE(nearest);
    // Each output pixel stands for two equal source pixels, so black and white come out unmixed.
    EXPECT_EQ(nearest->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace korvane::app
