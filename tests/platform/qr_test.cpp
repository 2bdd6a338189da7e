#include "platform/qr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"

namespace korvane::platform {
namespace {

// A grey-scale PGM of the code, 4 pixels a module with the standard 4-module quiet zone, for an
// outside decoder to read back.
std::filesystem::path write_pgm(const QrMatrix& matrix, const std::string& name) {
    constexpr int scale = 4, quiet = 4;
    const int side = (matrix.size + 2 * quiet) * scale;
    std::string pixels(static_cast<std::size_t>(side) * side, '\xff');
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x)
            if (matrix.dark(x, y))
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        pixels[static_cast<std::size_t>((y + quiet) * scale + dy) * side + (x + quiet) * scale + dx] =
                            0;
    const auto folder = std::filesystem::path(KORVANE_BINARY_DIR) / "test-tmp" / "qr";
    std::filesystem::create_directories(folder);
    auto path = folder / (name + ".pgm");
    std::ofstream(path, std::ios::binary) << "P5\n" << side << ' ' << side << "\n255\n" << pixels;
    return path;
}

TEST(Qr, SmallestVersionAtTheFixedLevel) {
    // Short enough for version 1 at level Q too: a boosting encoder would raise the level.
    auto matrix = encode_qr("HELLO WORLD", QrErrorCorrection::medium);
    ASSERT_TRUE(matrix) << matrix.error();
    EXPECT_EQ(matrix->version, 1);
    EXPECT_EQ(matrix->size, 21);
    EXPECT_EQ(matrix->error_correction, QrErrorCorrection::medium);
    EXPECT_EQ(matrix->modules.size(), 21u * 21u);
    // The finder pattern's corner modules.
    EXPECT_TRUE(matrix->dark(0, 0));
    EXPECT_TRUE(matrix->dark(20, 0));
    EXPECT_TRUE(matrix->dark(0, 20));
    EXPECT_FALSE(matrix->dark(7, 7));

    // Byte mode needs more room than alphanumeric mode for the same length.
    auto lower = encode_qr("hello world hello qr", QrErrorCorrection::medium);
    auto upper = encode_qr("HELLO WORLD HELLO QR", QrErrorCorrection::medium);
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(upper->version, 1);
    EXPECT_EQ(lower->version, 2);
    EXPECT_EQ(lower->size, 25);
}

TEST(Qr, AnOutsideDecoderReadsTheCodesBack) {
    const std::string texts[] = {
        "https://pay.example.org/zelle?to=Shul%20Fund&amount=18",
        "01234567890123456789",
        "https://gateway.example.org/p/7f3c9a2e-1b4d-4e8f-9a6b-2c5d8e1f0a3b?campaign=spring&board=main-hall",
    };
    int index = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        auto matrix = encode_qr(text, QrErrorCorrection::medium);
        ASSERT_TRUE(matrix) << matrix.error();
        EXPECT_EQ(matrix->size, 4 * matrix->version + 17);
        auto decoded =
            run("zbarimg", {"--raw", "-q", "--", write_pgm(*matrix, "code" + std::to_string(index++)).string()});
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(decoded->status.success()) << decoded->status.text() << decoded->stderr_text;
        EXPECT_EQ(decoded->stdout_text, text + "\n");
    }
}

TEST(Qr, TooLongTextsAndNulBytes) {
    auto too_long = encode_qr(std::string(2400, 'x'), QrErrorCorrection::medium);
    ASSERT_FALSE(too_long);
    EXPECT_TRUE(too_long.error().starts_with("data too long for a QR code: ")) << too_long.error();

    // 2331 bytes is the most version 40 holds at level M.
    auto largest = encode_qr(std::string(2331, 'x'), QrErrorCorrection::medium);
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(largest->version, 40);
    EXPECT_FALSE(encode_qr(std::string(2332, 'x'), QrErrorCorrection::medium));

    // Everything after a NUL byte is encoded too, not cut off.
    auto with_nul = encode_qr(std::string("ab\0", 3) + std::string(40, 'c'), QrErrorCorrection::medium);
    auto cut = encode_qr("ab", QrErrorCorrection::medium);
    ASSERT_TRUE(with_nul && cut);
    EXPECT_GT(with_nul->version, cut->version);
}

}  // namespace
}  // namespace korvane::platform
