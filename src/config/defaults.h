#pragma once

// Built-in addresses and constants of the configuration's defaults, held once. Code that talks
// to one of these services takes its base as a parameter, so tests can point it at a fake peer.

#include <cstddef>
#include <string_view>

namespace korvane::config {

// The program's version, as carried by the default weather User-Agent and the gateway links.
inline constexpr std::string_view program_version = "0.7.2";

// The longest credential accepted, in characters: the service's are opaque texts, not documents.
inline constexpr std::size_t max_board_token_chars = 4096;

// The longest texts of the document, in characters, sized for what the board draws of them. The
// image sources may be data URIs of a picture of up to 8 MiB.
inline constexpr std::size_t max_line_chars = 200;         // a name, a title, a label
inline constexpr std::size_t max_time_chars = 32;          // "HH:MM" with room for blanks
inline constexpr std::size_t max_panel_text_chars = 4000;  // a panel's or the ticker's text
inline constexpr std::size_t max_address_chars = 2048;     // a web address
// A payment link longer than a QR code holds is refused as such: this bound is beyond it.
inline constexpr std::size_t max_payment_link_chars = 8192;
inline constexpr std::size_t max_path_chars = 4096;  // a folder or a file
inline constexpr std::size_t max_image_source_chars = 4 * ((8u * 1024 * 1024 + 2) / 3) + 256;
// The lists, few enough that every document validation accepts is written with fewer table
// headers than a file may hold (the rules and the class items are one header each).
inline constexpr std::size_t max_fixed_times = 50;
inline constexpr std::size_t max_service_rules = 500;
inline constexpr std::size_t max_class_items = 1000;
inline constexpr std::size_t max_mispalelim = 200;

// The owner service's HTTPS origin: no path, no trailing slash.
inline constexpr std::string_view owner_service_origin = "https://boards.korvane.example";

inline constexpr std::string_view default_weather_user_agent = "Korvane/0.7.2 (+https://boards.korvane.example)";

// The US National Weather Service's public forecast API: scheme and host, no trailing slash.
inline constexpr std::string_view weather_api_origin = "https://api.weather.gov";

// The US ZIP-code geocoding service, answering "/us/" and a ZIP code: scheme and host, no trailing slash.
inline constexpr std::string_view zip_lookup_origin = "https://api.zippopotam.us";

// Live-stream presets. Marks and identifiers are lower case: addresses are lower-cased before
// they are searched.
inline constexpr std::string_view live_770_player_id = "3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47";
inline constexpr std::string_view live_770_player_url =
    "https://play.streamvu.test/player/?3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47";
inline constexpr std::string_view kotel_player_url = "https://kotel.cam.test/player;stream=kotel;autoplay=1";
inline constexpr std::string_view kotel_player_mark = "kotel.cam.test/player";
inline constexpr std::string_view kotel_playlist_path = "live_kotel3_abr/playlist.m3u8";
inline constexpr std::string_view retired_kotel_stream_id = "x7kq2pl9wz4";
// The Kotel camera's HLS playlist that inline playback and the external players open.
inline constexpr std::string_view kotel_stream_url = "https://kotel.cam.test/live_kotel3_abr/playlist.m3u8";

// The streaming platform's views service answering "/links/ID.json" and "/players/ID.json":
// scheme and host, no trailing slash.
inline constexpr std::string_view streamvu_views_origin = "https://views.streamvu.test";

// The video site's hosts whose page addresses are resolved by yt-dlp, each with its "/".
inline constexpr std::string_view video_site_host_mark = "youtube.com/";
inline constexpr std::string_view video_site_short_host_mark = "youtu.be/";

// Payment providers' public web domains (lower-case ASCII).
inline constexpr std::string_view cash_app_domain = "cash.app";
inline constexpr std::string_view venmo_domain = "venmo.com";
inline constexpr std::string_view paypal_domain = "paypal.com";
inline constexpr std::string_view paypal_short_domain = "paypal.me";

inline constexpr std::string_view default_zelle_label = "555-010-0199";

}  // namespace korvane::config
