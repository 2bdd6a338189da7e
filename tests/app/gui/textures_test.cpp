/*
 * Takes a Cash App payment code along the path a board uses: the loader builds a texture from the
 * configuration, lend() hands it on as a board texture, ImGui draws it, and the separate zbarimg
 * program decodes the rendered frame. The window has to exist first, since the texture calls need
 * a current OpenGL context; without one the test is skipped.
 */
#include "app/textures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/image_test_support.h"
#include "app/payment_picture.h"
#include "ui/gui/gl_window.h"

namespace korvane::app {
namespace {
namespace fs = std::filesystem;
using namespace testing;

std::string scan_png(const std::string& png) {
    const auto file = fs::temp_directory_path() / ("korvane-texture-scan-" + std::to_string(::getpid()) + ".png");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before zbarimg opens it.
    std::ofstream(file, std::ios::binary) << png;
    std::string out;
    // A picture in which no code is found and a missing zbarimg both give an empty string, which
    // fails the caller's comparison.
    FILE* pipe = ::popen(("zbarimg --raw -q " + file.string() + " 2>/dev/null").c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    fs::remove(file);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(PaymentTextures, ADrawnQrTextureScansBackToItsPayload) {
    ui::testing::GlWindow window(480, 480);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    config::AppConfig config;
    config.payments.enabled = true;
    // Zelle stays off so that the checks below show a disabled method getting no texture.
    config.payments.zelle.enabled = false;
    config.payments.cash_app = {true, "$ShulFund", "", "", std::nullopt};
    PictureLoader loader;
    loader.start(config, "", {480, 480});
    ASSERT_TRUE(finish_loading(loader));
    const LoadedTextures& textures = loader.textures();
    ASSERT_TRUE(textures.payment_cash_app);
    EXPECT_TRUE(textures.payment_loaded(config::PaymentMethod::cash_app));
    EXPECT_FALSE(textures.payment_loaded(config::PaymentMethod::zelle));
    EXPECT_FALSE(textures.background);

    LentTextures lent;
    lend(textures, lent);
    ASSERT_NE(lent.board.payment_cash_app, nullptr);
    EXPECT_EQ(lent.board.payment_zelle, nullptr);
    const ui::BoardTexture qr = *lent.board.payment_cash_app;
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(qr.id)));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    // Drawn at two thirds of its size, where only sharp module edges keep the code readable.
    auto picture = window.frame([&](ui::Rect) { ImGui::Image(qr.id, ImVec2(qr.size.x * 2 / 3, qr.size.y * 2 / 3)); });
    EXPECT_EQ(scan_png(platform::encode_png(picture).value()), "https://cash.app/$ShulFund");
}

}  // namespace
}  // namespace korvane::app
