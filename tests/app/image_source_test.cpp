/*
 * Checks how a configured picture source, either a file path or a data URI, becomes a picture or a
 * logged warning, and how imported QR pictures and folder listings behave. The fixture gives a
 * test its own folder tree (work, res, conf) and an environment backed by a map, so a test writes
 * its files and variables first and then calls the code under test. Warnings are read back through
 * WarnCapture. The relative-path test also depends on the current directory, which belongs to the
 * whole process.
 */
#include "app/image_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "app/image_test_support.h"
#include "core/file.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {
namespace fs = std::filesystem;
using namespace testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ImageSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests running at the same time out of each
        // other's folders. The removal below clears what an interrupted run with the same id may
        // have left.
        dir = fs::temp_directory_path() / ("korvane-images-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "res");
        fs::create_directories(dir / "conf");
        // Looks in env at the time of the call, so a test may fill the map after SetUp. A name
        // missing from the map reads as unset, whatever the real environment holds.
        options.environment.get = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
        options.environment.working_dir = dir / "work";
        options.environment.executable_path = std::nullopt;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next line runs.
    void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path dir;
    std::map<std::string, std::string> env;
    ImageSourceOptions options;
};

TEST_F(ImageSourceTest, EachKindOfSourceGivesItsPictureOrItsWarning) {
    write(dir / "work/a.png", solid_png(3, 2));
    write(dir / "work/b.jpg", solid_jpeg(5, 4));
    write(dir / "work/text.png", "not a picture");
    // The header claims 9000 pixels across while the file stays small, so the refusal has to come
    // from decoding and not from the byte limit.
    write(dir / "work/huge.jpg", jpeg_claiming(9000, 16));
    // Filler that is no picture, so the warning shows which check stopped the file: decoding at
    // the limit, size at one byte more.
    write(dir / "work/exact.png", std::string(kMaxImageBytes, 'x'));
    write(dir / "work/over.png", std::string(kMaxImageBytes + 1, 'x'));
    ASSERT_EQ(::mkfifo((dir / "work/pipe.png").c_str(), 0600), 0);
    const std::string png_uri = "data:image/png;base64," + platform::base64_encode(solid_png(7, 1));
    // Base64 makes 4 characters of 3 bytes, so this text is about a third longer than
    // kMaxImageBytes. It still has to reach the decoder, so the limit counts decoded bytes.
    const std::string exact_uri = "data:image/png;base64," + platform::base64_encode(std::string(kMaxImageBytes, 'x'));
    const std::string over_uri =
        "data:image/png;base64," + platform::base64_encode(std::string(kMaxImageBytes + 1, 'x'));
    struct Case {
        std::string source;
        std::uint32_t width;  // 0: no picture
        std::string warning;  // "" : no log line
    };
    // Failures to read name the path, failures to decode name the label "pic". Blanks around a
    // source are dropped, and blanks alone give neither picture nor warning. The widths 3, 5 and 7
    // differ, so a match also shows that the right source was loaded.
    const std::vector<Case> cases = {
        {"   ", 0, ""},
        {(dir / "work/a.png").string(), 3, ""},
        {"  " + (dir / "work/b.jpg").string() + "\t", 5, ""},
        {png_uri, 7, ""},
        {"data:image/png;base64 no comma", 0, "failed decoding embedded image pic: invalid embedded image"},
        {"data:image/png;base64,@@@=", 0, "failed decoding embedded image pic: invalid base64 image: "},
        // A data URI is held to the limit of a file.
        {exact_uri, 0, "failed decoding image pic: "},
        {over_uri, 0, "failed decoding embedded image pic: image exceeds the 8 MB limit"},
        {"missing.png", 0, "failed reading image missing.png: No such file or directory (os error 2)"},
        {(dir / "work/text.png").string(), 0, "failed decoding image pic: "},
        {(dir / "work/huge.jpg").string(), 0, "failed decoding image pic: "},
        // A file at the size limit reaches the decoder; one byte more is refused unread.
        {(dir / "work/exact.png").string(), 0, "failed decoding image pic: "},
        {(dir / "work/over.png").string(), 0,
         "failed reading image " + (dir / "work/over.png").string() + ": image exceeds the 8 MB limit"},
        // Only regular files are read, and opening never waits on a named pipe.
        {(dir / "work/pipe.png").string(), 0,
         "failed reading image " + (dir / "work/pipe.png").string() + ": not a regular file"},
        {"/dev/zero", 0, "failed reading image /dev/zero: not a regular file"},
        // Neither a data URI nor a web address: a relative path.
        {"data:text/plain,abc", 0, "failed reading image data:text/plain,abc: No such file"},
        {"HTTP://example.invalid/x.png", 0, "failed reading image HTTP://example.invalid/x.png: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Made anew for each case, so lines() holds this case's warnings alone.
        WarnCapture capture;
        auto image = load_image_source("pic", c.source, dir / "conf/config.toml", options);
        EXPECT_EQ(image ? image->width : 0u, c.width);
        auto lines = capture.lines();
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Has to stop the test on a mismatch, since lines[0] does not exist when nothing was
            // logged.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], StartsWith(c.warning));
        }
    }
    EXPECT_FALSE(load_image_source("pic", std::nullopt, "", options));
}

TEST_F(ImageSourceTest, RelativePathsTryTheirCandidatesInOrder) {
    write(dir / "work/both.png", "w");
    write(dir / "res/both.png", "r");
    write(dir / "res/res_only.png", "r");
    write(dir / "conf/conf_only.png", "c");
    // The blanks must be trimmed, or res_only.png would not be found. The variable below holds
    // only blanks, so conf_only.png has to be found through the folder of the config file.
    env["KORVANE_RESOURCE_DIR"] = "  " + (dir / "res").string() + " ";
    env["KORVANE_CONFIG_DIR"] = "   ";
    const auto config = dir / "conf/config.toml";
    // The current directory comes first, and a hit there is returned as the bare relative path. A
    // name found nowhere also comes back unchanged.
    ASSERT_EQ(::chdir((dir / "work").c_str()), 0);
    EXPECT_EQ(resolve_image_path("both.png", config, options.environment), fs::path("both.png"));
    EXPECT_EQ(resolve_image_path("res_only.png", config, options.environment), dir / "res/res_only.png");
    EXPECT_EQ(resolve_image_path("conf_only.png", config, options.environment), dir / "conf/conf_only.png");
    EXPECT_EQ(resolve_image_path("nowhere.png", config, options.environment), fs::path("nowhere.png"));
    // environment.working_dir still names work, yet the answer moves on to res: the process's own
    // directory decides. This also leaves the folder before TearDown deletes it.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(resolve_image_path("both.png", config, options.environment), dir / "res/both.png");
}

TEST_F(ImageSourceTest, ImportedQrPicturesBecomeDataUrisThatLoadBack) {
    const std::string jpeg = solid_jpeg(4, 4);
    // Only bytes go in, so the type in the URI has to come from the content.
    auto uri = embedded_image_data_uri(jpeg);
    ASSERT_TRUE(uri) << uri.error();
    EXPECT_EQ(*uri, "data:image/jpeg;base64," + platform::base64_encode(jpeg));
    auto image = load_image_source("qr", *uri, "", options);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4u);
    EXPECT_THAT(*embedded_image_data_uri(solid_png(2, 2)), StartsWith("data:image/png;base64,"));

    EXPECT_EQ(embedded_image_data_uri("GIF89a....").error(), "QR image must be a PNG or JPEG.");
    EXPECT_EQ(embedded_image_data_uri("plain text").error(), "QR image is not a valid PNG or JPEG.");
    // Thirty bytes keep the JPEG signature but not the picture, so the format check passes and
    // decoding fails.
    EXPECT_THAT(embedded_image_data_uri(jpeg.substr(0, 30)).error(), StartsWith("Unable to decode QR image: "));
    // Refused by size alone: a valid PNG signature is not even looked at.
    std::string big = solid_png(1, 1);
    big.resize(kMaxImageBytes + 1);
    EXPECT_EQ(embedded_image_data_uri(big).error(), "QR image exceeds the 8 MB limit.");
}

TEST_F(ImageSourceTest, ListImagePathsKeepsPngAndJpegFilesSorted) {
    // The content "x" is no picture: the extension decides, in either case. The folder d.png below
    // has a fitting name but is not a file.
    for (const char* name : {"b.jpeg", "A.PNG", "c.gif", "noext", "e.jpg"}) write(dir / "work" / name, "x");
    fs::create_directories(dir / "work/d.png");
    EXPECT_THAT(list_image_paths(dir / "work"),
                ::testing::ElementsAre((dir / "work/A.PNG").string(), (dir / "work/b.jpeg").string(),
                                       (dir / "work/e.jpg").string()));
    EXPECT_TRUE(list_image_paths(dir / "absent").empty());
}

}  // namespace
}  // namespace korvane::app
