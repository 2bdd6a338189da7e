#include "ui/video/external.h"

#include <string>
#include <vector>

#include "platform/process.h"

namespace korvane::ui {

namespace {

constexpr std::string_view kOpenedInPlayer = "Opened in mpv/vlc using direct HLS stream";

// Started and left to run: the player's window belongs to the owner, not to the board.
Result<void> start_detached(const char* program, const std::vector<std::string>& args) {
    auto child = platform::spawn(program, args);
    if (!child) return fail(child.error());
    child->detach();
    return {};
}

}  // namespace

Result<std::string> launch_native_embed(std::string_view address, config::WebEmbedKind kind, bool muted,
                                        const StreamLookups& lookups, const ChildWatch& watch) {
    auto stream = resolve_inline_stream_url(address, kind, lookups, watch);
    // A board that is closing opens no window, not even the browser fallback.
    if (watch.should_end()) return fail("open failed: the board is stopping");
    if (stream) {
        std::vector<std::string> mpv{"--force-window=yes", "--really-quiet", "--title=Korvane 770 Live"};
        if (muted) mpv.emplace_back("--mute=yes");
        mpv.insert(mpv.end(), {"--", *stream});
        if (start_detached("mpv", mpv)) return std::string(kOpenedInPlayer);
        std::vector<std::string> vlc;
        if (muted) vlc.emplace_back("--volume=0");
        vlc.insert(vlc.end(), {"--", *stream});
        if (start_detached("vlc", vlc)) return std::string(kOpenedInPlayer);
    }
    // xdg-open takes no "--"; it refuses any argument that looks like an option instead.
    if (auto opened = start_detached("xdg-open", {std::string(address)}); !opened)
        return fail("open failed: " + opened.error());
    return std::string("Opened in system browser");
}

}  // namespace korvane::ui
