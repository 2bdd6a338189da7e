/*
 * Checks which faces each font preset puts into the proportional, monospace and bold families, and
 * what happens when a font file cannot be used. The preset tests work in a temporary current
 * folder, where they create files by relative path and then ask board_font_definitions for the
 * result. A file that fails falls back to another preset's families, silently for original_david
 * and with one warning for custom. The last test checks the font file validation directly, on
 * whole and damaged data.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <filesystem>
#include <fstream>

#include "core/file.h"
#include "core/log.h"
#include "ui/fonts.h"
#include "ui/toolkit/font_file.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

// Collects the WARN lines of korvane::ui while it lives.
class UiLog {
public:
    // The pattern leaves out time and logger name, so a captured line is just level and message,
    // as in "warning: failed reading ...", and can be compared whole. The ring keeps the latest 64
    // messages.
    UiLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        sink_->set_pattern("%l: %v");
        log::attach("korvane::ui", sink_);
    }
    // Without the detach the sink would stay on the logger after this collector is gone, and go on
    // receiving later messages.
    ~UiLog() { log::detach(sink_); }
    std::vector<std::string> lines() const {
        auto lines = sink_->last_formatted();
        // The formatter ends each message with a line break, \n or \r\n by platform, which would
        // spoil the exact comparisons.
        for (auto& l : lines)
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Runs in a fresh folder, as the board runs in its configuration's folder.
class FontPresets : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the folder changes, because TearDown has to go back there. The process id
        // in the folder name keeps test processes running at the same time apart.
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / fmt::format("korvane-fonts-{}", ::getpid());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        // Read once now, so the system fonts' own messages do not mix with the ones under test.
        board_font_definitions({});
    }
    void TearDown() override {
        // Leaves the folder before deleting it, so that the process is never left with a current
        // folder that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    static std::string system_font(std::string_view name) { return *read_file(system_font_path(name)); }

    fs::path previous_, folder_;
};

TEST_F(FontPresets, DavidPutsItsFacesFirstAndNotoHebrewLast) {
    auto defs = board_font_definitions({config::FontPreset::david_libre, ""});
    for (auto family : {FontFamily::proportional, FontFamily::monospace}) {
        EXPECT_EQ(defs.family(family).front(), "david_libre");
        EXPECT_EQ(defs.family(family).back(), "noto_hebrew");
    }
    // Bold is a list of its own: noto_hebrew comes second here, right after David's bold face, and
    // not last as in the other two families.
    EXPECT_THAT(defs.family(FontFamily::bold),
                ElementsAre("david_libre_bold", "noto_hebrew", "noto_sans", "dejavu_sans"));
    ASSERT_NE(defs.find("david_libre"), nullptr);
    EXPECT_TRUE(defs.find("david_libre")->bytes) << "Culmus David CLM is installed with the board";
}

TEST_F(FontPresets, NotoHebrewIsListedOnceAndFirst) {
    auto defs = board_font_definitions({config::FontPreset::noto_sans_hebrew, ""});
    EXPECT_THAT(defs.family(FontFamily::proportional), ElementsAre("noto_hebrew", "noto_sans", "dejavu_sans"));
    EXPECT_THAT(defs.family(FontFamily::monospace),
                ElementsAre("noto_hebrew", "dejavu_sans_mono", "noto_sans", "dejavu_sans"));
    // Bold has the same three faces at its end as with David, and the preset's own face goes in
    // front of them, so noto_hebrew is expected twice here.
    EXPECT_THAT(defs.family(FontFamily::bold), ElementsAre("noto_hebrew", "noto_hebrew", "noto_sans", "dejavu_sans"));
}

TEST_F(FontPresets, OriginalDavidFromTheAssetsFolderOrSilentlyTheSystemDavid) {
    UiLog log;
    // Three states of one path follow: no file, a file that is no font, and a usable font. The
    // path has to be looked at again on each call, or the last state would not be seen.
    auto without = board_font_definitions({config::FontPreset::original_david, ""});
    EXPECT_EQ(without.families, board_font_definitions({config::FontPreset::david_libre, ""}).families);

    fs::create_directories("assets/fonts");
    ASSERT_TRUE(replace_file("assets/fonts/David.ttf", "not a font at all, just text", 0644));
    EXPECT_EQ(board_font_definitions({config::FontPreset::original_david, ""}).families, without.families);

    // Any usable font under this name is taken, here a copy of DejaVu Sans; the file name decides,
    // not the typeface inside.
    ASSERT_TRUE(replace_file("assets/fonts/David.ttf", system_font("dejavu_sans"), 0644));
    auto with = board_font_definitions({config::FontPreset::original_david, ""});
    EXPECT_EQ(with.family(FontFamily::proportional).front(), "david_original");
    EXPECT_THAT(with.family(FontFamily::bold)[0], "david_original");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FontPresets, CustomFontIsReadOnlyWhenItIsAUsableFont) {
    // The families expected after every custom font failure below: those of the Noto Hebrew
    // preset.
    const auto noto = board_font_definitions({config::FontPreset::noto_sans_hebrew, ""}).families;
    fs::create_directory("folder.ttf");
    ASSERT_TRUE(replace_file("garbage.ttf", std::string(4096, 'x'), 0644));
    // Starts like a real font but ends after 2000 bytes, so a check of the first bytes alone would
    // accept it.
    ASSERT_TRUE(replace_file("cut.ttf", system_font("dejavu_sans").substr(0, 2000), 0644));
    { std::ofstream("huge.ttf").close(); }
    // One byte over the limit, the smallest size that must be refused. resize_file needs an
    // existing file, hence the empty one made just before.
    fs::resize_file("huge.ttf", kMaxFontFileBytes + 1);
    struct Case {
        std::string path;
        std::string warning;
    } cases[] = {
        {"  missing.ttf \t", "warning: failed reading custom font missing.ttf: No such file or directory (os error 2)"},
        {"folder.ttf", "warning: failed reading custom font folder.ttf: not a regular file"},
        {"garbage.ttf", "warning: failed reading custom font garbage.ttf: not a font file that can be read"},
        {"cut.ttf", "warning: failed reading custom font cut.ttf: not a font file that can be read"},
        {"huge.ttf", "warning: failed reading custom font huge.ttf: the file is larger than 32 MiB"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        // A new collector for each case, so that ElementsAre sees this case's single warning and
        // none from earlier ones. The blank path counts as no path at all and must log nothing.
        UiLog log;
        EXPECT_EQ(board_font_definitions({config::FontPreset::custom, c.path}).families, noto) << c.path;
        if (c.warning.empty())
            EXPECT_TRUE(log.lines().empty()) << c.path;
        else
            EXPECT_THAT(log.lines(), ElementsAre(c.warning)) << c.path;
    }

    ASSERT_TRUE(replace_file("mine.ttf", system_font("dejavu_sans"), 0644));
    UiLog log;
    // The spaces around the name are trimmed before the file is opened, as the first table row
    // shows for the warning text.
    auto custom = board_font_definitions({config::FontPreset::custom, " mine.ttf "});
    EXPECT_EQ(custom.family(FontFamily::proportional).front(), "custom_font");
    EXPECT_EQ(custom.family(FontFamily::bold).front(), "custom_font");
    EXPECT_TRUE(log.lines().empty());
}

TEST(FontFileCheck, AcceptsTheSystemFontsAndRefusesDamagedOnes) {
    for (auto name : {kNotoHebrew, kNotoSans, kDejaVuSans, kDejaVuSansMono, kDavidLibre, kDavidLibreBold}) {
        auto path = system_font_path(name);
        ASSERT_FALSE(path.empty()) << name;
        EXPECT_TRUE(read_font_file(path)) << path;
    }
    std::string font = *read_file(system_font_path(kDejaVuSans));
    // Twelve bytes are just the header of a TrueType file, without one entry of its table
    // directory.
    EXPECT_FALSE(is_usable_font(font.substr(0, 12)));
    EXPECT_FALSE(is_usable_font(""));
    std::string lying = font;
    // Byte 4 is the high byte of the big-endian table count, so 0x7F makes the count at least
    // 32512.
    lying[4] = '\x7F';  // claims far more tables than the file holds
    EXPECT_FALSE(is_usable_font(lying));
    EXPECT_FALSE(is_usable_font("ttcf\0\1\0\0\0\0\0\1\xFF\xFF\xFF\xF0"));
}

}  // namespace
}  // namespace korvane::ui
