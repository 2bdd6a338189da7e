#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "config/defaults.h"
#include "config/fields.h"
#include "config/presentation_sections.h"
#include "core/result.h"
#include "platform/http.h"
#include "ui/video/children.h"

// Turns a configured live-stream address into the address of a playable stream (an HLS
// playlist), or into the one error text that the panel shows.
namespace korvane::ui {

// The outside services that resolution may ask; tests point them at fakes.
struct StreamLookups {
    std::string streamvu_origin{config::streamvu_views_origin};
    std::string kotel_stream_url{config::kotel_stream_url};
    platform::HttpOptions http;
    // yt-dlp may take seconds; one that hangs must not hold a worker (or the frame) for ever.
    std::chrono::milliseconds resolver_timeout{std::chrono::seconds(60)};
};

// How much of yt-dlp's output is kept: the addresses it prints come first; of its error output the
// end, where it says why it failed, is what the panel shows and the log keeps.
inline constexpr std::size_t kResolverOutputHead = 65536;
inline constexpr std::size_t kResolverErrorTail = 1024;

// The link lookup's answer.
struct StreamVuLinkNative {
    std::string playeruuid;
    bool operator==(const StreamVuLinkNative&) const = default;
};

// The player lookup's answer.
struct StreamVuPlayerNative {
    std::string usetoken;
    std::string streamserver;
    std::string pathstream;
    std::optional<std::string> svucdnadomain;
    bool operator==(const StreamVuPlayerNative&) const = default;
};

// Blocks until done: yt-dlp and the lookups may take seconds. Keeps no state between calls. The
// yt-dlp children run under `watch`: its end, or the board's exit, kills and reaps them.
Result<std::string> resolve_inline_stream_url(std::string_view address, config::WebEmbedKind kind,
                                              const StreamLookups& lookups = {}, const ChildWatch& watch = {});

// The StreamVu branch alone: player address to stream address through the two lookups.
Result<std::string> resolve_streamvu_hls_native(std::string_view address, const StreamLookups& lookups = {});

// The player identifier in a StreamVu player address, or nothing when it has none that is usable.
std::optional<std::string> streamvu_player_id(std::string_view address);

}  // namespace korvane::ui

namespace korvane::config {
template <>
struct RecordInfo<ui::StreamVuLinkNative> {
    static constexpr std::string_view name = "StreamVuLinkNative";
    static constexpr auto fields = std::make_tuple(field("playeruuid", &ui::StreamVuLinkNative::playeruuid, true));
};
template <>
struct RecordInfo<ui::StreamVuPlayerNative> {
    static constexpr std::string_view name = "StreamVuPlayerNative";
    static constexpr auto fields = std::make_tuple(field("usetoken", &ui::StreamVuPlayerNative::usetoken, true),
                                                   field("streamserver", &ui::StreamVuPlayerNative::streamserver, true),
                                                   field("pathstream", &ui::StreamVuPlayerNative::pathstream, true),
                                                   field("svucdnadomain", &ui::StreamVuPlayerNative::svucdnadomain));
};
}  // namespace korvane::config
