/*
 * Runs pick_file against fake dialog programs and checks the path it returns, the command line it
 * builds and the warnings it logs. The fixture points PATH at a private folder, so a case decides
 * which programs exist by calling install, then sets the reply with answer before it calls
 * pick_file. The fake reads that reply from the environment and leaves its arguments in a file,
 * which arguments() reads back. Warnings are gathered in a ring buffer sink attached for the
 * length of one test.
 */
#include "platform/file_dialog.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/log.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

const FileFilter qr_filter{"QR image", {"png", "jpg", "jpeg"}};

// PATH holds only a folder with the fake dialog programs a case asks for; the fake records its
// arguments and answers from the environment.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test has a folder under its own name, emptied first, so links and recorded
        // arguments of an earlier run cannot leak in.
        root = fs::path(KORVANE_BINARY_DIR) / "test-tmp" / "file-dialog" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, and a std::string must not be built from null.
        saved_path = path ? path : "";
        ::setenv("PATH", (root / "bin").c_str(), 1);
        ::setenv("FAKE_DIALOG_LOG", (root / "arguments.txt").c_str(), 1);
        // Level, logger name and message only: without a time stamp the text can be matched
        // literally.
        warnings->set_pattern("%l %n: %v");
        log::attach("korvane::platform", warnings);
    }
    void TearDown() override {
        // Undoes SetUp, since the environment and the log outlive the fixture and would affect
        // later tests in the same process.
        log::detach(warnings);
        ::setenv("PATH", saved_path.c_str(), 1);
        for (const char* name : {"FAKE_DIALOG_LOG", "FAKE_DIALOG_ANSWER", "FAKE_DIALOG_EXIT"}) ::unsetenv(name);
    }

    void install(const char* name) {
        // One binary plays both programs. The link's name is what PATH lookup finds, and the
        // recorded arguments start with the name used.
        fs::create_symlink(fs::path(KORVANE_BINARY_DIR) / "korvane_fake_dialog", root / "bin" / name);
    }
    void answer(const char* text, int status) {
        ::setenv("FAKE_DIALOG_ANSWER", text, 1);
        ::setenv("FAKE_DIALOG_EXIT", std::to_string(status).c_str(), 1);
    }
    // Gives an empty list when no fake has run, because the file is then missing and getline fails
    // at once.
    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::ifstream in(root / "arguments.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> logged() const { return warnings->last_formatted(); }

    fs::path root;
    std::string saved_path;
    // Built anew with each fixture, so a test starts with no messages. It keeps the last 8; a case
    // that compares sizes before and after must log fewer than that.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> warnings =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
};

TEST_F(FileDialogTest, ZenityIsPreferredAndGivesThePathChosen) {
    install("zenity");
    install("kdialog");
    // The space and the semicolon must come back untouched; just the final newline is dropped.
    answer("/home/shul/My QR; rm -rf.png\n", 0);
    EXPECT_EQ(pick_file(qr_filter), "/home/shul/My QR; rm -rf.png");
    // The whole filter is one argument, with each extension in lower and upper case.
    EXPECT_EQ(arguments(),
              (std::vector<std::string>{"zenity", "--file-selection",
                                        "--file-filter=QR image | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));
    EXPECT_TRUE(logged().empty());
}

TEST_F(FileDialogTest, KdialogWhenZenityIsMissing) {
    install("kdialog");
    answer("/srv/board/font.ttf\n", 0);
    EXPECT_EQ(pick_file(FileFilter{"Font", {"ttf", "otf"}}), "/srv/board/font.ttf");
    // kdialog takes a start folder, here the current one, and "--" ends its options before it.
    EXPECT_EQ(arguments(), (std::vector<std::string>{"kdialog", "--getopenfilename", "--", fs::current_path().string(),
                                                     "Font (*.ttf *.TTF *.otf *.OTF)"}));
}

TEST_F(FileDialogTest, CancelAndFailuresGiveNothing) {
    struct Case {
        const char* answer;
        int status;
        bool warns;
    };
    install("zenity");
    // Status 1, or 0 with no text, is a quiet cancel. Any other status here warns, and the path
    // printed along with status 5 is discarded.
    for (const Case& c : {Case{"", 1, false}, Case{"", 0, false}, Case{"/tmp/x.png\n", 5, true}, Case{"", 255, true}}) {
        SCOPED_TRACE(c.status);
        answer(c.answer, c.status);
        // Messages pile up over the loop, so only growth within this round counts.
        auto before = logged().size();
        EXPECT_EQ(pick_file(qr_filter), std::nullopt);
        EXPECT_EQ(logged().size() > before, c.warns);
    }
}

TEST_F(FileDialogTest, NeitherProgramIsAWarningAndACancel) {
    // No install call came before, so PATH leads to an empty folder.
    EXPECT_EQ(pick_file(qr_filter), std::nullopt);
    auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("warning korvane::platform: no file dialog program found"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace korvane::platform
