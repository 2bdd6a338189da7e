/*
 * Exercises file replacement and reading against a real folder on disk, then number formatting and
 * URL redaction as plain string checks. The file tests share a fixture that creates an empty
 * folder before the test body and deletes it afterwards, so a directory listing shows exactly what
 * a save left behind. Failures that are hard to provoke on a real disk are injected by swapping
 * one entry in a FileOps table.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "core/file.h"
#include "core/log.h"
#include "core/number.h"

namespace fs = std::filesystem;

namespace korvane {
namespace {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs apart; the removal below clears what
        // an earlier run with the same id may have left.
        dir = fs::temp_directory_path() / ("korvane-file-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The mask drops the file type bits that stat puts in the same field, so the result compares
// directly with a value such as 0600.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(ReplaceFile, WritesWithModeAndLeavesNoTemporary) {
    auto target = dir / "config.toml";
    ASSERT_TRUE(replace_file(target, "old", 0644));
    // Replacing a 0644 file with 0600 shows that the mode comes from the call and not from the
    // file being replaced.
    ASSERT_TRUE(replace_file(target, "new", 0600));
    EXPECT_EQ(*read_file(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"config.toml"}) << "no temporary file is left";
    EXPECT_EQ(temporary_path_for(target), dir / ".config.toml.tmp");
}

TEST_F(ReplaceFile, FailuresLeaveTheOldFileWhole) {
    auto target = dir / "config.toml";
    ASSERT_TRUE(replace_file(target, "old", 0600));

    auto missing = replace_file(dir / "no-such-folder" / "config.toml", "x", 0600);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    fs::create_directories(dir / "folder");
    EXPECT_FALSE(replace_file(dir / "folder", "x", 0600));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    // Only the write is replaced and it sets errno as the real call would, because the expected
    // message is built from that number.
    FileOps no_space = FileOps::real();
    no_space.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    auto full = replace_file(target, "new", 0600, no_space);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");

    // The write succeeds this time, so the failure comes at the last step, when the new content is
    // already on disk and has to be cleaned up.
    FileOps bad_rename = FileOps::real();
    bad_rename.rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    EXPECT_FALSE(replace_file(target, "new", 0600, bad_rename));

    EXPECT_EQ(*read_file(target), "old");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"config.toml", "folder"})) << "no temporary file is left";
}

TEST_F(ReplaceFile, ReadFileReportsFolderAndMissing) {
    EXPECT_EQ(read_file(dir / "none").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_file(dir).error(), "Is a directory (os error 21)");
}

// Neither a named pipe (which would wait for a writer) nor a device (which never ends) is read.
TEST_F(ReplaceFile, ReadFileTakesOnlyRegularFiles) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    ASSERT_TRUE(replace_file(dir / "plain", "text", 0600));
    fs::create_symlink(dir / "plain", dir / "link");
    EXPECT_EQ(read_file(dir / "pipe").error(), "not a regular file");
    EXPECT_EQ(read_file(dir / "zero").error(), "not a regular file");
    EXPECT_EQ(read_file(dir / "link").value(), "text") << "a link to a regular file is followed";
}

TEST_F(ReplaceFile, ReadFileRefusesFilesOverItsLimit) {
    const auto path = dir / "big";
    ASSERT_TRUE(replace_file(path, "", 0600));
    // Growing the empty file fills it with zero bytes. A size equal to the limit is accepted (8 of
    // 8), and one byte more gives EFBIG.
    fs::resize_file(path, 8);
    EXPECT_EQ(read_file_errno(path, 8).value(), std::string(8, '\0'));
    fs::resize_file(path, 9);
    EXPECT_EQ(read_file_errno(path, 8).error(), EFBIG);
    EXPECT_EQ(read_file_errno(path).value().size(), 9u) << "no limit unless asked";
}

// A link planted where a temporary file used to be named is neither written through nor moved
// into place: the save goes to a new file of its own.
TEST_F(ReplaceFile, LinkAtTheTemporaryNameIsNotFollowed) {
    const auto target = dir / "config.toml";
    const auto victim = dir / "victim";
    ASSERT_TRUE(replace_file(victim, "victim's own", 0644));
    fs::create_symlink(victim, temporary_path_for(target));
    // This link dangles: an open that followed it would create its target, which the exists check
    // below would notice.
    fs::create_symlink(dir / "created-elsewhere", temporary_path_for(dir / "other"));

    ASSERT_TRUE(replace_file(target, "new", 0600));
    ASSERT_TRUE(replace_file(dir / "other", "other", 0600));
    EXPECT_EQ(*read_file(victim), "victim's own");
    EXPECT_FALSE(fs::exists(dir / "created-elsewhere"));
    // symlink_status looks at the entry itself, so a link moved into place would fail here even if
    // its content read correctly.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(*read_file(target), "new");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "other")));
}

// 0.86f widened to double is 0.8600000143051147, so a float must be formatted at its own width to
// give 0.86.
TEST(Shortest, UsesTheValuesOwnWidth) {
    EXPECT_EQ(shortest(0.86f, std::chars_format::fixed), "0.86");
    EXPECT_EQ(shortest(static_cast<double>(0.86f)), "0.8600000143051147");
    EXPECT_EQ(shortest(-74.006, std::chars_format::fixed), "-74.006");
    EXPECT_EQ(shortest(1e21, std::chars_format::fixed), "1000000000000000000000");
}

TEST(RedactUrl, DropsUserAndPassword) {
    // The second @ belongs to the path and must survive.
    EXPECT_EQ(log::redact_url_credentials("https://u:p@host.example/a@b"), "https://host.example/a@b");
    EXPECT_EQ(log::redact_url_credentials("https://host.example/x"), "https://host.example/x");
    EXPECT_EQ(log::redact_url_credentials("not a url"), "not a url");
}

}  // namespace
}  // namespace korvane
