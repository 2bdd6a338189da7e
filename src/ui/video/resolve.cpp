#include "ui/video/resolve.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "config/json_form.h"
#include "core/json_nesting.h"
#include "core/json_reader.h"
#include "core/lines.h"
#include "core/unicode.h"
#include "platform/process.h"

namespace korvane::ui {

namespace {

using config::WebEmbedKind;

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return ascii_lower(a) == ascii_lower(b);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

constexpr std::string_view kYtDlpMissing = "yt-dlp not found. Install with: sudo apt-get install -y yt-dlp";

// The JSON reader's rules for these records, with a key given twice refused (the shared parser
// keeps the later value, which would let a doubled key pass unnoticed).
template <class R>
Result<R> read_record_json(std::string_view body) {
    if (auto too_deep = json_nesting_error(body)) return fail(*too_deep);
    auto read = read_outside_json(body);
    if (!read) return fail("invalid JSON: " + read.error());
    if (!read->duplicates.empty()) return fail("duplicate field `" + read->duplicates.front().key + "`");
    return config::from_json_value<R>(read->value);
}

// GET and read one record; `what` names the lookup in the error texts.
template <class R>
Result<R> lookup(const platform::HttpClient& client, const std::string& url, std::string_view what) {
    auto response = platform::require_success(client.get(url));
    if (!response) return fail(std::string(what) + " lookup failed: " + response.error());
    auto record = read_record_json<R>(response->body);
    if (!record) return fail(std::string(what) + " JSON parse failed: " + record.error());
    return record;
}

std::string percent_encode_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Result<std::string> resolve_with_yt_dlp(std::string_view address, const StreamLookups& lookups,
                                        const ChildWatch& watch) {
    if (!probe_program(watch, "yt-dlp", {"--version"}, kProbeLimit)) return fail(std::string(kYtDlpMissing));

    auto child = spawn_watched(watch, "yt-dlp", {"-g", "--no-playlist", "--no-warnings", "--", std::string(address)},
                               {.stdin_mode = platform::Stdio::null,
                                .stdout_mode = platform::Stdio::pipe,
                                .stderr_mode = platform::Stdio::pipe});
    if (!child) return fail("yt-dlp failed to start: " + child.error());
    auto out = communicate_watched(*child, watch, lookups.resolver_timeout,
                                   {.stdout_head = kResolverOutputHead, .stderr_tail = kResolverErrorTail});
    if (!out) return fail("yt-dlp error: " + out.error());

    if (!out->status.success()) {
        std::string_view kept = out->stderr_text;
        // A tail cut inside a character starts at the next whole one.
        if (out->stderr_cut)
            while (!kept.empty() && (static_cast<unsigned char>(kept.front()) & 0xC0) == 0x80) kept.remove_prefix(1);
        const std::string err = valid_utf8(kept);
        // Its lines become one: the panel shows one error line, and the log one line an event.
        std::string text;
        for (std::string_view line : lines_of(err, LineBreak::crlf, LastBreak::ends_line)) {
            line = trim(line);
            if (line.empty()) continue;
            if (!text.empty()) text += ' ';
            text += line;
        }
        if (!text.empty()) return fail("yt-dlp error: " + std::string(out->stderr_cut ? "\u2026" : "") + text);
        return fail("yt-dlp exited with status " + out->status.text());
    }
    const std::string text = valid_utf8(out->stdout_text);
    for (std::string_view line : lines_of(text, LineBreak::crlf, LastBreak::ends_line)) {
        line = trim(line);
        if (line.starts_with("http://") || line.starts_with("https://")) return std::string(line);
    }
    return fail("yt-dlp returned no playable stream URL");
}

}  // namespace

std::optional<std::string> streamvu_player_id(std::string_view address) {
    std::string_view text = trim(address);
    const auto question = text.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = text.substr(question + 1);
    query = query.substr(0, query.find('?'));
    query = trim(query.substr(0, query.find('&')));
    if (query.size() < 32 || !contains(query, "-")) return std::nullopt;
    return std::string(query);
}

Result<std::string> resolve_streamvu_hls_native(std::string_view address, const StreamLookups& lookups) {
    const auto id = streamvu_player_id(address);
    if (!id) return fail("invalid StreamVu player URL");
    const platform::HttpClient client(lookups.http);
    auto link = lookup<StreamVuLinkNative>(client, lookups.streamvu_origin + "/links/" + *id + ".json", "link");
    if (!link) return std::unexpected(link.error());
    auto player = lookup<StreamVuPlayerNative>(
        client, lookups.streamvu_origin + "/players/" + percent_encode_segment(link->playeruuid) + ".json", "player");
    if (!player) return std::unexpected(player.error());

    if (iequals(player->usetoken, "yes")) return fail("tokenized StreamVu HLS is not supported for native playback");
    if (ascii_lower(player->pathstream).starts_with("http")) return player->pathstream;
    if (iequals(player->streamserver, "svucdna")) {
        if (!player->svucdnadomain) return fail("missing svucdnadomain");
        std::string_view path = player->pathstream;
        while (path.starts_with('/')) path.remove_prefix(1);
        return "https://" + *player->svucdnadomain + "/" + std::string(path);
    }
    return fail("unsupported StreamVu streamserver '" + player->streamserver + "'");
}

Result<std::string> resolve_inline_stream_url(std::string_view address, WebEmbedKind kind, const StreamLookups& lookups,
                                              const ChildWatch& watch) {
    if (contains(ascii_lower(address), ".m3u8")) return std::string(address);
    const std::string site = ascii_lower(trim(address));
    if (contains(site, config::video_site_host_mark) || contains(site, config::video_site_short_host_mark))
        return resolve_with_yt_dlp(address, lookups, watch);
    if (config::web_embed_preset::detect_from_url(address) == config::WebEmbedPreset::kotel)
        return lookups.kotel_stream_url;
    if (kind != WebEmbedKind::streamvu_direct_hls)
        return fail("Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.");
    return resolve_streamvu_hls_native(address, lookups);
}

}  // namespace korvane::ui
