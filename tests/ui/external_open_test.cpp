/*
 * Runs launch_native_embed against a table of installed programs, addresses and mute flags, and
 * checks the result text, the program started and its exact arguments. A stream address goes to
 * mpv if it is installed, else to vlc, else to xdg-open. A page address goes to xdg-open even when
 * mpv is there.
 */
#include "ui/video/external.h"

#include <gtest/gtest.h>

#include "config/defaults.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using config::WebEmbedKind;
using testing::FakePrograms;

using Lines = std::vector<std::string>;

TEST(ExternalOpen, PlayersGetTheStreamAndTheOpenerGetsTheAddress) {
    const std::string stream = "https://cdn.test/a.m3u8";
    const std::string page = "https://example.test/page";
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string address;
        bool muted;
        Result<std::string> result;
        std::string program;  // the one that was started, with its arguments
        Lines args;
    };
    // The player address must turn into this stream address although only mpv is installed in that
    // case, so the mapping cannot depend on a helper program.
    const std::string kotel(config::kotel_stream_url);
    const Case cases[] = {
        {"mpv",
         {"mpv", "vlc", "xdg-open"},
         stream,
         false,
         "Opened in mpv/vlc using direct HLS stream",
         "mpv",
         {"--force-window=yes", "--really-quiet", "--title=Korvane 770 Live", "--", stream}},
        {"mpv muted",
         {"mpv"},
         stream,
         true,
         "Opened in mpv/vlc using direct HLS stream",
         "mpv",
         {"--force-window=yes", "--really-quiet", "--title=Korvane 770 Live", "--mute=yes", "--", stream}},
        {"kotel without lookups",
         {"mpv"},
         std::string(config::kotel_player_url),
         false,
         "Opened in mpv/vlc using direct HLS stream",
         "mpv",
         {"--force-window=yes", "--really-quiet", "--title=Korvane 770 Live", "--", kotel}},
        {"vlc muted",
         {"vlc", "xdg-open"},
         stream,
         true,
         "Opened in mpv/vlc using direct HLS stream",
         "vlc",
         {"--volume=0", "--", stream}},
        {"no player", {"xdg-open"}, stream, false, "Opened in system browser", "xdg-open", {stream}},
        {"unknown page", {"mpv", "xdg-open"}, page, false, "Opened in system browser", "xdg-open", {page}},
        // No yt-dlp: the page address goes to the opener unchanged.
        {"video site without yt-dlp",
         {"mpv", "xdg-open"},
         "https://youtu.be/abc",
         false,
         "Opened in system browser",
         "xdg-open",
         {"https://youtu.be/abc"}},
        {"nothing at all", {}, page, false, fail("open failed: No such file or directory (os error 2)"), "", {}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case starts with only its own installed programs
        // and no arguments recorded by the case before.
        FakePrograms programs;
        for (const auto& p : c.installed) programs.install_recorder(p);
        EXPECT_EQ(launch_native_embed(c.address, WebEmbedKind::iframe, c.muted), c.result) << c.name;
        // An empty program marks the case where nothing can start; there is then no recording to
        // compare, only the failure result.
        if (!c.program.empty()) {
            EXPECT_EQ(programs.recorded_args(c.program), c.args) << c.name;
        }
        for (const auto& p : c.installed) {
            if (p != c.program) {
                // Shows that one launch starts one program: in the first case mpv runs, so vlc and
                // xdg-open must have recorded nothing.
                EXPECT_TRUE(programs.recorded_args(p, std::chrono::seconds(0)).empty()) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace korvane::ui
