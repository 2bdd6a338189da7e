#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/load_save.h"
#include "core/file.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

// A save is reported only when the file on disk reads back as the document that was saved; a
// document that would not, or a file that comes out different, leaves the old file in place.
TEST(SaveReadBack, ASaveThatWouldNotReadBackIsRefusedAndTheOldFileStays) {
    char pattern[] = "/tmp/korvane-read-back-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path path = dir / "config.toml";
    AppConfig good;
    good.ticker_text = "before";
    ASSERT_TRUE(good.save(path));
    const auto before = read_file(path);
    ASSERT_TRUE(before);

    AppConfig bad = good;
    bad.branding.logo_image = "assets/logos/\xff\xfe.png";
    auto saved = bad.save(path);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("the configuration would not read back: ")) << saved.error();
    EXPECT_EQ(read_file(path), before);

    // A write that lands different bytes than it was given.
    FileOps flipping = FileOps::real();
    flipping.write = [](int fd, const void* data, size_t size) -> ssize_t {
        std::string bytes(static_cast<const char*>(data), size);
        if (!bytes.empty()) bytes[0] = bytes[0] == '#' ? '$' : '#';
        return ::write(fd, bytes.data(), bytes.size());
    };
    AppConfig other = good;
    other.ticker_text = "after";
    saved = save_config(other, path, flipping);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "the saved file does not read back as the saved configuration");

    ASSERT_TRUE(other.save(path));
    auto loaded = AppConfig::load_or_default(path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->ticker_text, "after");
    fs::remove_all(dir);
}

// Every 32-bit value saves and loads as itself: 0x1.5c87fap-84 once read back as its neighbour,
// and the save refused the document.
TEST(SaveReadBack, AThirtyTwoBitValueNextToAMidpointSavesAndLoads) {
    char pattern[] = "/tmp/korvane-read-back-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "config.toml";
    AppConfig config;
    config.branding.logo_opacity = 0x1.5c87fap-84f;
    config.branding.background_opacity = -0x1.5c87fap-84f;
    auto saved = config.save(path);
    ASSERT_TRUE(saved) << saved.error();
    auto loaded = AppConfig::load_or_default(path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->branding.logo_opacity, 0x1.5c87fap-84f);
    EXPECT_EQ(loaded->branding.background_opacity, -0x1.5c87fap-84f);
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace korvane::config
