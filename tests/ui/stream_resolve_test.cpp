/*
 * Checks how resolve_inline_stream_url turns a page address into one to play: some are returned or
 * mapped at once, some are refused, and video site pages go through yt-dlp, here a shell script
 * that FakePrograms installs. Results are compared whole, so a changed error text fails too.
 * streamvu_player_id, which takes the identifier out of a player address, is tested on its own.
 */
#include "ui/video/resolve.h"

#include <gtest/gtest.h>

#include "config/defaults.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using config::WebEmbedKind;
using testing::FakePrograms;

// Nothing here may reach a network: the lookups point at a closed port.
StreamLookups offline() {
    StreamLookups l;
    l.streamvu_origin = "http://127.0.0.1:9";
    return l;
}

TEST(StreamResolve, AddressesThatNeedNoLookup) {
    FakePrograms no_programs;  // a yt-dlp call would fail with the not-found text
    struct Case {
        std::string address;
        WebEmbedKind kind;
        Result<std::string> expected;
    };
    const std::string kotel(config::kotel_stream_url);
    // The ".m3u8" ending is matched in capitals too, and the kotel player maps to its stream under
    // both kinds. The text of a refusal depends on the kind: the general one for iframe, the
    // player one for streamvu_direct_hls.
    const Case cases[] = {
        {"https://cdn.test/live/INDEX.M3U8", WebEmbedKind::iframe, "https://cdn.test/live/INDEX.M3U8"},
        {"https://cdn.test/play?src=a.m3u8", WebEmbedKind::streamvu_direct_hls, "https://cdn.test/play?src=a.m3u8"},
        // The playlist test comes before the video site's.
        {"https://www.youtube.com/watch/x.m3u8", WebEmbedKind::iframe, "https://www.youtube.com/watch/x.m3u8"},
        {std::string(config::kotel_player_url), WebEmbedKind::iframe, kotel},
        {std::string(config::kotel_player_url), WebEmbedKind::streamvu_direct_hls, kotel},
        {std::string(config::live_770_player_url), WebEmbedKind::iframe,
         fail("Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.")},
        {"https://example.test/page", WebEmbedKind::iframe,
         fail("Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.")},
        {"https://play.streamvu.test/player/", WebEmbedKind::streamvu_direct_hls, fail("invalid StreamVu player URL")},
        {"https://p.test/?" + std::string(31, 'a'), WebEmbedKind::streamvu_direct_hls,
         fail("invalid StreamVu player URL")},
        {"https://p.test/?" + std::string(40, 'a'), WebEmbedKind::streamvu_direct_hls,
         fail("invalid StreamVu player URL")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_inline_stream_url(c.address, c.kind, offline()), c.expected) << c.address;
}

TEST(StreamResolve, PlayerIdentifier) {
    const std::string uuid = "3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47";
    struct Case {
        std::string address;
        std::optional<std::string> id;
    };
    // The identifier is what follows the "?", up to an "&" or a second "?", with spaces around the
    // address cut off. One that stands in the path is not found.
    const Case cases[] = {
        {" https://p.test/player/?" + uuid + " ", uuid},
        {"https://p.test/player/?" + uuid + "&autoplay=1", uuid},
        {"https://p.test/player/?" + uuid + "?x", uuid},
        {"https://p.test/player/?id=" + uuid, "id=" + uuid},  // the key and "=" stay
        {"https://p.test/player/" + uuid, std::nullopt},
        {"https://p.test/?" + std::string(31, '-'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(streamvu_player_id(c.address), c.id) << c.address;
}

// std::string(n, c) can repeat only a single byte, and the dash repeated below takes three.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(StreamResolve, VideoSiteThroughYtDlp) {
    // The host in mixed case must still be recognised, and the address has to reach yt-dlp
    // unchanged.
    const std::string page = "https://www.YouTube.com/watch?v=abc";
    struct Case {
        const char* name;
        std::string script;  // the fake's answer to a resolve call; "--version" always succeeds
        Result<std::string> expected;
    };
    // In the first case the rtmp line and the one with a capital HTTPS are passed over, the next
    // is trimmed and taken, and the last is ignored. In the long error, the kept tail ends with a
    // line feed, the 12 characters of "ERROR: gone!" and another line feed, 14 bytes in all; the
    // division by 3 counts the whole dashes that fit in the rest.
    const Case cases[] = {
        {"first web address line",
         "printf 'WARNING: slow\\nrtmp://x/y\\nHTTPS://caps.test/a\\r\\n   https://cdn.test/a.m3u8  "
         "\\r\\nhttps://b\\n'",
         "https://cdn.test/a.m3u8"},
        {"no web address", "echo nothing here", fail("yt-dlp returned no playable stream URL")},
        {"error output", "echo '  ERROR: video unavailable \xff ' >&2; exit 1",
         fail("yt-dlp error: ERROR: video unavailable \xEF\xBF\xBD")},
        {"silent failure", "exit 3", fail("yt-dlp exited with status exit status: 3")},
        {"killed", "kill -9 $$", fail("yt-dlp exited with status signal: 9 (SIGKILL)")},
        // Megabytes of error output: its end says why, and only so much of it is kept and shown,
        // from a whole character on.
        {"long error output",
         "yes '\xE2\x80\x94' | tr -d '\\n' | head -c 9999999 >&2\nprintf '\\nERROR: gone!\\n' >&2\nexit 1",
         fail("yt-dlp error: \u2026" + repeated("\u2014", (kResolverErrorTail - 14) / 3) + " ERROR: gone!")},
        // Its lines become one.
        {"error of many lines", "printf 'WARNING: slow\\r\\n\\n  ERROR: gone  \\n' >&2; exit 1",
         fail("yt-dlp error: WARNING: slow ERROR: gone")},
        // The address comes first; what follows it is not kept.
        {"long output after the address", "echo https://cdn.test/a.m3u8\nhead -c 10000000 /dev/zero | tr '\\0' x",
         "https://cdn.test/a.m3u8"},
    };
    for (const auto& c : cases) {
        FakePrograms programs;
        // The version probe exits before anything is written, so the args file holds the resolve
        // call alone, one argument a line.
        programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\nprintf '%s\\n' \"$@\" > '" +
                                       programs.file("args").string() + "'\n" + c.script + "\n");
        EXPECT_EQ(resolve_inline_stream_url(page, WebEmbedKind::iframe, offline()), c.expected) << c.name;
        const std::string args = programs.read("args");
        // The "--" ends the options, so the address after it cannot be taken for one.
        EXPECT_EQ(args, "-g\n--no-playlist\n--no-warnings\n--\n" + page + "\n") << c.name;
    }
}

TEST(StreamResolve, YtDlpMissingOrBroken) {
    // A missing program and one whose version probe fails give this same text; once the probe
    // passes, a failure is reported by its error output or exit status instead.
    const Result<std::string> missing = fail("yt-dlp not found. Install with: sudo apt-get install -y yt-dlp");
    {
        FakePrograms none;
        EXPECT_EQ(resolve_inline_stream_url("https://youtu.be/abc", WebEmbedKind::iframe, offline()), missing);
    }
    {
        FakePrograms programs;
        programs.install("yt-dlp", "exit 1\n");  // the version probe fails
        EXPECT_EQ(resolve_inline_stream_url("https://youtu.be/abc", WebEmbedKind::iframe, offline()), missing);
    }
}

}  // namespace
}  // namespace korvane::ui
