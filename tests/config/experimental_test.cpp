/*
 * Checks how the address of an embedded page is matched to a preset, how a retired stream is
 * recognised, and which fields apply_preset touches. The matching tests work on text alone; the
 * last test applies presets in sequence to one configuration, so each step depends on the state
 * the previous one left.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "config/config.h"

namespace korvane::config {
namespace {

TEST(WebEmbedPreset, DetectFromUrl) {
    const std::string live = std::string(live_770_player_url);
    std::string live_caps = live;
    // The cast matters: toupper is undefined for a negative char other than EOF. The upper-case
    // copies show that matching ignores case.
    for (char& c : live_caps) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string retired_caps(retired_kotel_stream_id);
    for (char& c : retired_caps) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string url;
        WebEmbedPreset expected;
    };
    // Surrounding blanks, the no-break space included, are ignored, and an address that is empty
    // or blank counts as custom. The retired stream id still selects kotel.
    const Case cases[] = {
        {live, WebEmbedPreset::live_770},
        {"\u00A0  " + live_caps + " \n", WebEmbedPreset::live_770},
        // The first test wins over the playlist path.
        {live + "/live_kotel3_abr/playlist.m3u8", WebEmbedPreset::live_770},
        {"https://cdn.example/hls/Live_Kotel3_ABR/playlist.m3u8", WebEmbedPreset::kotel},
        {std::string(kotel_player_url), WebEmbedPreset::kotel},
        {"https://video.example/watch?v=" + retired_caps, WebEmbedPreset::kotel},
        {"", WebEmbedPreset::custom},
        {" \t ", WebEmbedPreset::custom},
        {"https://www.example.org/live", WebEmbedPreset::custom},
        // The mark is the player host followed by "/player", not the host alone.
        {"https://" + std::string(kotel_player_mark.substr(0, kotel_player_mark.find('/'))) + "/about",
         WebEmbedPreset::custom},
    };
    for (const auto& c : cases) EXPECT_EQ(web_embed_preset::detect_from_url(c.url), c.expected) << c.url;
}

TEST(WebEmbedPreset, RetiredKotelUrl) {
    std::string caps(retired_kotel_stream_id);
    for (char& c : caps) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id is found anywhere in the address and in any case, here between a path and a query.
    EXPECT_TRUE(web_embed_preset::is_retired_kotel_url("https://x.example/embed/" + caps + "?autoplay=1"));
    EXPECT_TRUE(web_embed_preset::is_retired_kotel_url(std::string(retired_kotel_stream_id)));
    EXPECT_FALSE(web_embed_preset::is_retired_kotel_url(kotel_player_url));
    EXPECT_FALSE(web_embed_preset::is_retired_kotel_url(""));
}

TEST(WebEmbedPreset, ApplyPresetChangesOnlyItsKeys) {
    ExperimentalConfig e;
    e.web_embed_enabled = true;
    e.native_inline_fps = 25;

    e.apply_preset(WebEmbedPreset::custom);  // on the default: only the preset moves
    EXPECT_EQ(e.web_embed_preset, WebEmbedPreset::custom);
    EXPECT_EQ(e.web_embed_url, live_770_player_url);
    EXPECT_EQ(e.web_embed_kind, WebEmbedKind::streamvu_direct_hls);

    e.apply_preset(WebEmbedPreset::kotel);
    // Custom keeps whatever address and kind are in place, so those of kotel stay for the user to
    // edit.
    e.apply_preset(WebEmbedPreset::custom);
    EXPECT_EQ(e.web_embed_url, kotel_player_url);
    EXPECT_EQ(e.web_embed_kind, WebEmbedKind::iframe);

    e.apply_preset(WebEmbedPreset::live_770);
    ExperimentalConfig expected;
    expected.web_embed_enabled = true;
    expected.native_inline_fps = 25;
    // Comparing the whole object shows that address, kind and preset are back at their defaults
    // while the two fields set at the start were kept.
    EXPECT_EQ(e, expected);
}

}  // namespace
}  // namespace korvane::config
