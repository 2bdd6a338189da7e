/*
 * Finds font files on disk, reads them and arranges them into the proportional, monospace and bold
 * families that the configured preset asks for. board_font_definitions first adds the data under
 * its names and then lists those names in each family. The bytes of system fonts are shared
 * through a cache for the whole process, while the original David and the custom file are read
 * again on each call. install_fonts passes the result to the toolkit of one ImGui context.
 */
#include "ui/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "core/log.h"
#include "core/unicode.h"
#include "ui/toolkit/font_file.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

// The last component of known_path is also the file name that is searched for when the file is not
// at that path.
struct SystemFont {
    std::string_view name;
    std::string_view known_path;  // where Debian's package puts it
};

constexpr SystemFont kSystemFonts[] = {
    {kNotoHebrew, "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf"},
    {kNotoSans, "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
    {kDejaVuSans, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {kDejaVuSansMono, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {kDavidLibre, "/usr/share/fonts/truetype/culmus/DavidCLM-Medium.otf"},
    {kDavidLibreBold, "/usr/share/fonts/truetype/culmus/DavidCLM-Bold.otf"},
};

constexpr std::string_view kOriginalDavidPath = "assets/fonts/David.ttf";

// The system-wide folders come before the user's, so they win when both hold a file of the same
// name. Without a HOME, or with an empty one, only the system-wide folders are searched.
std::vector<std::filesystem::path> font_folders() {
    std::vector<std::filesystem::path> folders{"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::filesystem::path(home) / ".local/share/fonts");
        folders.push_back(std::filesystem::path(home) / ".fonts");
    }
    return folders;
}

// Gives the first file with exactly this name, or an empty path. Errors go into ec instead of
// being thrown: a folder that does not exist is passed over, and an error during the walk ends
// that folder's search and moves on to the next.
std::filesystem::path search_font_folders(std::string_view file_name) {
    for (const auto& folder : font_folders()) {
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == file_name) return it->path();
    }
    return {};
}

// System fonts are read once per process: they do not change while the board runs.
std::shared_ptr<const std::string> system_font_bytes(std::string_view name) {
    // A failed lookup is cached too, as a null pointer, so a missing font costs one search of the
    // folders and one warning per process. std::less<> lets find take the string_view without
    // building a string.
    static std::map<std::string, std::shared_ptr<const std::string>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<const std::string> bytes;
    std::filesystem::path path = system_font_path(name);
    if (path.empty()) {
        log::get("korvane::ui")->warn("font {} not found on this system", name);
    } else if (auto read = read_font_file(path)) {
        bytes = std::make_shared<const std::string>(std::move(*read));
    } else {
        log::get("korvane::ui")->warn("failed reading system font {}: {}", path.string(), read.error());
    }
    cache.emplace(std::string(name), bytes);
    return bytes;
}

// Erasing before inserting keeps the name from standing twice. With david_libre, {noto_sans,
// dejavu_sans} becomes {david_libre, noto_sans, dejavu_sans, noto_hebrew}; with noto_hebrew it
// becomes {noto_hebrew, noto_sans, dejavu_sans} and nothing is appended.
void put_first(std::vector<std::string>& list, const std::string& name) {
    std::erase(list, name);
    list.insert(list.begin(), name);
    if (std::find(list.begin(), list.end(), kNotoHebrew) == list.end()) list.emplace_back(kNotoHebrew);
}

}  // namespace

// Tries the known path first, which saves walking the font folders. A name that is not in
// kSystemFonts gives an empty path without any search.
std::filesystem::path system_font_path(std::string_view name) {
    for (const auto& f : kSystemFonts) {
        if (f.name != name) continue;
        std::error_code ec;
        std::filesystem::path known(f.known_path);
        if (std::filesystem::is_regular_file(known, ec)) return known;
        return search_font_folders(known.filename().string());
    }
    return {};
}

FontDefinitions board_font_definitions(const config::FontConfig& font) {
    FontDefinitions defs;
    // The toolkit's own fonts come first: Latin and symbols, and a monospace face for times.
    for (auto name : {kNotoSans, kDejaVuSans, kDejaVuSansMono}) defs.add(std::string(name), system_font_bytes(name));
    defs.family(FontFamily::proportional) = {std::string(kNotoSans), std::string(kDejaVuSans)};
    defs.family(FontFamily::monospace) = {std::string(kDejaVuSansMono), std::string(kNotoSans),
                                          std::string(kDejaVuSans)};
    for (auto name : {kNotoHebrew, kDavidLibre, kDavidLibreBold}) defs.add(std::string(name), system_font_bytes(name));

    // Both start as Noto Sans Hebrew, so a case that breaks without setting them, such as a blank
    // or unreadable custom path, falls back to it.
    std::string primary(kNotoHebrew);
    std::string bold(kNotoHebrew);
    switch (font.preset) {
        case config::FontPreset::noto_sans_hebrew: break;
        case config::FontPreset::david_libre:
            primary = kDavidLibre;
            bold = kDavidLibreBold;
            break;
        case config::FontPreset::original_david:
            // A missing or unusable file silently gives the David of the system.
            if (auto bytes = read_font_file(std::filesystem::path(kOriginalDavidPath))) {
                defs.add(std::string(kDavidOriginal), std::make_shared<const std::string>(std::move(*bytes)));
                primary = bold = kDavidOriginal;
            } else {
                primary = kDavidLibre;
                bold = kDavidLibreBold;
            }
            break;
        case config::FontPreset::custom: {
            std::string path(trim(font.custom_path));
            if (path.empty()) break;
            if (auto bytes = read_font_file(path)) {
                defs.add(std::string(kCustomFont), std::make_shared<const std::string>(std::move(*bytes)));
                primary = bold = kCustomFont;
            } else {
                log::get("korvane::ui")->warn("failed reading custom font {}: {}", path, bytes.error());
            }
            break;
        }
    }
    // This has to follow the switch, which settles primary, and the assignments of the two
    // families above, which would otherwise overwrite the inserted name.
    put_first(defs.family(FontFamily::proportional), primary);
    put_first(defs.family(FontFamily::monospace), primary);
    // Headings: the bold face, Noto Sans Hebrew, then the Latin faces it lacks.
    defs.family(FontFamily::bold) = {bold, std::string(kNotoHebrew), std::string(kNotoSans), std::string(kDejaVuSans)};
    return defs;
}

// toolkit() takes no context argument, so the wanted context is made current for the call and the
// caller's is put back afterwards.
void install_fonts(ImGuiContext* context, const config::FontConfig& font) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    toolkit().fonts.request(board_font_definitions(font));
    ImGui::SetCurrentContext(previous);
}

}  // namespace korvane::ui
