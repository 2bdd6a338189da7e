/*
 * Sets a web embed's address and kind from a preset, and works out the preset from an address.
 * Detection looks for known marks as substrings of a trimmed, ASCII-lowered copy of the address,
 * so the marks themselves must be in lower case to match.
 */
#include <array>
#include <string>

#include "config/presentation_sections.h"
#include "core/unicode.h"

namespace korvane::config {

namespace {

// Trimmed of Unicode white space, ASCII letters lower-cased; other characters unchanged.
std::string searchable(std::string_view url) {
    std::string out(trim(url));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

void ExperimentalConfig::apply_preset(WebEmbedPreset preset) {
    web_embed_preset = preset;
    switch (preset) {
        case WebEmbedPreset::live_770:
            web_embed_url = live_770_player_url;
            web_embed_kind = WebEmbedKind::streamvu_direct_hls;
            break;
        case WebEmbedPreset::kotel:
            web_embed_url = kotel_player_url;
            web_embed_kind = WebEmbedKind::iframe;
            break;
        // The address and kind already held stay as they are, so choosing custom after another
        // preset starts from that preset's values.
        case WebEmbedPreset::custom: break;
    }
}

namespace web_embed_preset {

bool is_retired_kotel_url(std::string_view url) {
    return contains(searchable(url), retired_kotel_stream_id);
}

// The first match wins: an address holding both the live_770 id and a kotel mark is live_770. The
// retired stream id still counts as kotel.
WebEmbedPreset detect_from_url(std::string_view url) {
    const std::string text = searchable(url);
    if (contains(text, live_770_player_id)) return WebEmbedPreset::live_770;
    if (contains(text, retired_kotel_stream_id)) return WebEmbedPreset::kotel;
    if (contains(text, kotel_player_mark)) return WebEmbedPreset::kotel;
    if (contains(text, kotel_playlist_path)) return WebEmbedPreset::kotel;
    return WebEmbedPreset::custom;
}

std::string_view status_name(WebEmbedPreset preset) {
    // Indexed by the enumerator's value, so the names must stay in that order.
    static constexpr std::array<std::string_view, 3> names{"Live770", "Kotel", "Custom"};
    return names[static_cast<std::size_t>(preset)];
}

}  // namespace web_embed_preset

namespace web_embed_kind {

std::string_view status_name(WebEmbedKind kind) {
    static constexpr std::array<std::string_view, 2> names{"IFrame", "StreamVuDirectHls"};
    return names[static_cast<std::size_t>(kind)];
}

}  // namespace web_embed_kind

}  // namespace korvane::config
