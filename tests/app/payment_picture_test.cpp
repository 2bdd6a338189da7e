/*
 * Checks which picture a payment account ends up with, and that a real scanner reads the generated
 * QR codes. The fixture offers an account whose configured picture is 3 pixels wide; the tests
 * vary the account or the payments settings and call load_payment_picture. Imported, generated and
 * configured pictures differ in width, so the width tells which source was used.
 */
#include "app/payment_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/image_test_support.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {
namespace fs = std::filesystem;
using namespace testing;
using config::PaymentMethod;
using ::testing::StartsWith;

// What zbarimg reads in the picture, or "" when it finds no code.
std::string scan(const platform::RgbaImage& image, const fs::path& dir) {
    const auto file = dir / "scan.png";
    std::ofstream(file, std::ios::binary) << platform::encode_png(image).value();
    std::string out;
    FILE* pipe = ::popen(("zbarimg --raw -q " + file.string() + " 2>/dev/null").c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    // zbarimg ends its output with a newline that is not part of the payload; without this the
    // text would not compare equal to the link.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class PaymentPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("korvane-payqr-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "issued.png", std::ios::binary) << solid_png(3, 3);
        payments.enabled = true;
        account.account_label = "$ShulFund";
        account.qr_image = (dir / "issued.png").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    config::PaymentsConfig payments;
    config::PaymentAccountConfig account;
};

TEST_F(PaymentPictureTest, GeneratedCodesScanBackToTheirPayloads) {
    auto small = payment_qr_image("HELLO");
    ASSERT_TRUE(small);
    // 21 modules and 4 of quiet zone on either side make 29, and 29 * 8 = 232.
    EXPECT_EQ(small->width, 232u);  // 21 modules and the quiet zone, 8 pixels a module
    EXPECT_EQ(small->height, 232u);
    EXPECT_EQ(std::vector<std::uint8_t>(small->pixels.begin(), small->pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // The quiet zone is 4 * 8 = 32 pixels, so the code starts at row 32, column 32: pixel 32 * 232
    // + 32 = 7456, byte 29824.
    const std::size_t first_module = (32u * 232u + 32u) * 4u;  // the finder pattern's dark corner
    EXPECT_EQ(small->pixels[first_module], 0);
    EXPECT_EQ(small->pixels[first_module + 3], 255);

    auto own = load_payment_picture("payment_cash_app", PaymentMethod::cash_app, account, payments, "");
    ASSERT_TRUE(own);
    EXPECT_EQ(scan(*own, dir), "https://cash.app/$ShulFund");

    payments.gateway_enabled = true;
    payments.gateway_base_url = "https://gateway.example";
    auto gateway = load_payment_picture("payment_cash_app", PaymentMethod::cash_app, account, payments, "");
    ASSERT_TRUE(gateway);
    // Taken from the configuration code, so the picture is held to the payload derived there. The
    // result can be an error or hold no payload, hence the two checks and the double dereference.
    auto expected = config::payment_display_payload(PaymentMethod::cash_app, account, payments);
    ASSERT_TRUE(expected && *expected);
    EXPECT_EQ(scan(*gateway, dir), **expected);
}

TEST_F(PaymentPictureTest, ImportedPictureFirstThenTheCodeThenTheConfiguredPicture) {
    auto width = [&](const config::PaymentAccountConfig& a, std::vector<std::string>* warnings = nullptr) {
        // A capture for this call alone, so warnings of earlier loads do not mix in.
        WarnCapture capture;
        auto image = load_payment_picture("payment_cash_app", PaymentMethod::cash_app, a, payments, "");
        if (warnings) *warnings = capture.lines();
        return image ? image->width : 0u;
    };
    auto imported = account;
    imported.qr_image_data = "data:image/png;base64," + platform::base64_encode(solid_png(5, 5));
    payments.gateway_enabled = true;
    EXPECT_EQ(width(imported), 5u);

    payments.gateway_enabled = false;
    auto code_width = width(account);
    // The link needs more modules than the 21 by 21 of HELLO, hence a wider picture.
    EXPECT_GT(code_width, 232u);

    auto no_payload = account;
    no_payload.account_label = "";
    EXPECT_EQ(width(no_payload), 3u);
    auto bad_payload = account;
    bad_payload.payment_url = "http://cash.app/$x";
    std::vector<std::string> warnings;
    EXPECT_EQ(width(bad_payload, &warnings), 3u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], StartsWith("failed normalizing payment_cash_app payment link: "));

    auto broken_import = account;
    broken_import.qr_image_data = "data:image/png;base64";
    // Without a comma the data URI has no data to decode. The generated code is next in order, so
    // its width is expected and not 3.
    EXPECT_EQ(width(broken_import, &warnings), code_width);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"failed decoding embedded image payment_cash_app: invalid embedded image"}));
}

// A payload that no code can hold is an invalid one: the official picture stands in for it.
TEST_F(PaymentPictureTest, APayloadTooLongForACodeShowsTheOfficialPicture) {
    auto custom = account;
    // 24 characters of address and 4000 more make 4024 bytes, beyond the 2953 that the largest QR
    // code can hold.
    custom.payment_url = "https://pay.example.org/" + std::string(4000, 'a');
    WarnCapture capture;
    auto picture = load_payment_picture("payment_custom", PaymentMethod::custom, custom, payments, "");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3u) << "the account's qr_image";
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"failed normalizing payment_custom payment link: payment "
                                                         "link is too long for a QR code."}));
}

}  // namespace
}  // namespace korvane::app
