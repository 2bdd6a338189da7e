/*
 * Checks the branding section against real folders and a fake file dialog: number ranges, image
 * paths, asset lists and the logo position. The fixture moves the process into an empty directory
 * of the test's own, because the section looks for its asset folders relative to the working
 * directory. The page draws the section from the fixture's settings window, and a test changes
 * files or the configuration, runs a frame and reads either the stored value or the text on the
 * page. Set-up and tear-down mirror each other, with the page made last and dropped first.
 */
#include "app/settings/branding_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/fake_dialog_support.h"
#include "app/page_driver.h"
#include "app/settings/config_ui.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using config::BrandingConfig;
using config::LogoPosition;

// The section in a working directory of its own (the asset folders are read from there), with
// a fake file dialog.
class BrandingSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so that no two tests of this fixture share a directory.
        root = fs::path(KORVANE_BINARY_DIR) / "test-tmp" / "branding" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run may have left, since a leftover asset folder would turn a tip
        // into a list.
        fs::remove_all(root);
        fs::create_directories(root);
        // Remembered before the change below; without it the rest of the process would stay in the
        // test's directory.
        saved_dir = fs::current_path();
        fs::current_path(root);
        dialog.emplace(root / "bin");
        // Last, because drawing the section needs the working directory and the dialog in place.
        page.emplace([this] { ui.show_advanced_branding(); }, ImVec2{1280, 3000});
    }
    void TearDown() override {
        page.reset();
        dialog.reset();
        fs::current_path(saved_dir);
    }
    BrandingConfig& branding() { return ui.working_config.branding; }

    fs::path root, saved_dir;
    ConfigUi ui;
    // Optional, as it can be built only once the directory is known and must go at a chosen moment
    // in the tear-down.
    std::optional<testing::FakeDialog> dialog;
    std::optional<testing::PageDriver> page;
};

TEST_F(BrandingSectionTest, NumbersArePulledIntoTheirRanges) {
    struct Case {
        float BrandingConfig::*key;
        float stored, shown;
    };
    // A NaN compares false with both bounds, so an ordinary clamp would let it through; it has to
    // end as 0. Height runs from 8 to 64, so 100 and 2 are moved and 30 stays.
    const std::vector<Case> cases = {
        {&BrandingConfig::background_opacity, 1.5f, 1.0f}, {&BrandingConfig::background_opacity, -0.5f, 0.0f},
        {&BrandingConfig::logo_opacity, 2.0f, 1.0f},       {&BrandingConfig::logo_opacity, NAN, 0.0f},
        {&BrandingConfig::logo_height, 100.0f, 64.0f},     {&BrandingConfig::logo_height, 2.0f, 8.0f},
        {&BrandingConfig::logo_height, 30.0f, 30.0f},
    };
    for (const auto& c : cases) {
        branding().*c.key = c.stored;
        page->frame();
        EXPECT_EQ(branding().*c.key, c.shown) << c.stored;
    }

    struct Typed {
        const char* field;
        float BrandingConfig::*key;
        std::string text;
        float kept;
    };
    const std::vector<Typed> typed = {
        {"logo_height", &BrandingConfig::logo_height, "100", 64.0f},
        {"background_opacity", &BrandingConfig::background_opacity, "1.5", 1.0f},
        {"logo_opacity", &BrandingConfig::logo_opacity, "0.5", 0.5f},
    };
    for (const auto& t : typed) {
        page->type(t.field, t.text, 0, true);
        EXPECT_EQ(branding().*t.key, t.kept) << t.field;
    }
}

TEST_F(BrandingSectionTest, ImageRowsTypeBrowseAndClear) {
    EXPECT_EQ(branding().background_image, std::nullopt);  // drawing an absent path stores nothing
    page->type("logo_image", "assets/logos/shul.png");
    EXPECT_EQ(branding().logo_image, "assets/logos/shul.png");
    // An emptied field is stored as no path at all, not as an empty one.
    page->type("logo_image", "");
    EXPECT_EQ(branding().logo_image, std::nullopt);

    dialog->answers("/home/shul/Pictures/sky.jpg");
    // Index 0 picks the first of the buttons with this label, which belongs to the background
    // image.
    page->click("Browse\u2026", 0);
    EXPECT_EQ(branding().background_image, "/home/shul/Pictures/sky.jpg");
    EXPECT_EQ(dialog->arguments(),
              (std::vector<std::string>{"zenity", "--file-selection",
                                        "--file-filter=Image | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));
    // From here on the dialog gives no file, and the path chosen before has to survive it.
    dialog->cancels();
    page->click("Browse\u2026", 0);
    EXPECT_EQ(branding().background_image, "/home/shul/Pictures/sky.jpg");
    page->click("Clear", 0);
    EXPECT_EQ(branding().background_image, std::nullopt);
    EXPECT_EQ(branding().logo_image, std::nullopt);
}

TEST_F(BrandingSectionTest, AssetListsOrTips) {
    EXPECT_TRUE(page->shows("Tip: put images in assets/backgrounds/ to pick them from a list."));
    EXPECT_TRUE(page->shows("Tip: put images in assets/logos/ to pick them from a list."));
    EXPECT_FALSE(page->shows("bg_assets"));

    // Made while the page is already in use: the next frame must find the folder, so the section
    // cannot rely on a listing taken at the start.
    fs::create_directories("assets/backgrounds");
    // Opening the stream creates an empty file, which is enough because only the names are listed.
    for (const char* name : {"night.jpeg", "day.png"}) std::ofstream("assets/backgrounds/" + std::string(name));
    page->frame();
    EXPECT_FALSE(page->shows("Tip: put images in assets/backgrounds/ to pick them from a list."));
    EXPECT_TRUE(page->shows("face: Pick from assets/backgrounds\u2026"));
    page->choose("bg_assets", "night.jpeg");
    // The stored path is the folder and the name together, still relative to the working
    // directory.
    EXPECT_EQ(branding().background_image, "assets/backgrounds/night.jpeg");
    EXPECT_TRUE(page->shows("Tip: put images in assets/logos/ to pick them from a list."));
}

// A file name that is not UTF-8, from the dialog or from an asset folder, is never stored: the
// owner is told which file it was.
TEST_F(BrandingSectionTest, NamesThatAreNotUtf8AreRefusedWithAMessage) {
    // Each undecodable byte is shown as one replacement character, so the two bytes FF and FE give
    // two of them.
    const std::string refused = "Cannot use /home/shul/\uFFFD\uFFFD.jpg: the file name is not valid UTF-8.";
    dialog->answers("/home/shul/\xff\xfe.jpg");
    page->click("Browse\u2026", 0);
    EXPECT_EQ(branding().background_image, std::nullopt);
    EXPECT_TRUE(page->shows(refused));

    fs::create_directories("assets/logos");
    std::ofstream("assets/logos/\xe9t\xe9.png").close();  // an empty file by that name
    page->frame();
    // The list shows the name with its bad bytes replaced, so the entry is picked by that text;
    // the real name on disk is a different one.
    page->choose("logo_assets", "\uFFFDt\uFFFD.png");
    EXPECT_EQ(branding().logo_image, std::nullopt);
    EXPECT_TRUE(page->shows("Cannot use assets/logos/\uFFFDt\uFFFD.png: the file name is not valid UTF-8."));
    EXPECT_FALSE(page->shows(refused)) << "one message, of the last choice";
}

TEST_F(BrandingSectionTest, LogoPositionChoice) {
    EXPECT_TRUE(page->shows("face: Center"));
    // The new position shows both in the configuration and on the face of the closed drop-down.
    page->choose("logo_pos", "Right");
    EXPECT_EQ(branding().logo_position, LogoPosition::right);
    EXPECT_TRUE(page->shows("face: Right"));
}

}  // namespace
}  // namespace korvane::app
