#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/file.h"
#include "core/number.h"
#include "core/log.h"

namespace fs = std::filesystem;

namespace korvane {
namespace {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvane-file-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(ReplaceFile, WritesWithModeAndLeavesNoTemporary) {
    auto target = dir / "config.toml";
    ASSERT_TRUE(replace_file(target, "old", 0644));
    ASSERT_TRUE(replace_file(target, "new", 0600));
    EXPECT_EQ(*read_file(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_FALSE(fs::exists(temporary_path_for(target)));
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

    FileOps no_space = FileOps::real();
    no_space.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    auto full = replace_file(target, "new", 0600, no_space);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");

    FileOps bad_rename = FileOps::real();
    bad_rename.rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    EXPECT_FALSE(replace_file(target, "new", 0600, bad_rename));

    EXPECT_EQ(*read_file(target), "old");
    EXPECT_FALSE(fs::exists(temporary_path_for(target)));
}

TEST_F(ReplaceFile, ReadFileReportsFolderAndMissing) {
    EXPECT_EQ(read_file(dir / "none").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_file(dir).error(), "Is a directory (os error 21)");
}

TEST(Shortest, UsesTheValuesOwnWidth) {
    EXPECT_EQ(shortest(0.86f, std::chars_format::fixed), "0.86");
    EXPECT_EQ(shortest(static_cast<double>(0.86f)), "0.8600000143051147");
    EXPECT_EQ(shortest(-74.006, std::chars_format::fixed), "-74.006");
    EXPECT_EQ(shortest(1e21, std::chars_format::fixed), "1000000000000000000000");
}

TEST(RedactUrl, DropsUserAndPassword) {
    EXPECT_EQ(log::redact_url_credentials("https://u:p@host.example/a@b"), "https://host.example/a@b");
    EXPECT_EQ(log::redact_url_credentials("https://host.example/x"), "https://host.example/x");
    EXPECT_EQ(log::redact_url_credentials("not a url"), "not a url");
}

}  // namespace
}  // namespace korvane
