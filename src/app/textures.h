#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "config/payments.h"
#include "platform/image.h"
#include "ui/board.h"
#include "ui/gl/texture.h"

namespace korvane::app {

using ui::gl::TextureFilter;

// One OpenGL texture; released when the last holder drops it. Needs the window's GL context,
// except for id 0, which names no texture (tests stand such ones in for the GPU).
class GpuTexture {
public:
    GpuTexture(std::uint32_t id, std::uint32_t width, std::uint32_t height) : id_(id), width_(width), height_(height) {}
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    ui::BoardTexture board_texture() const;

private:
    std::uint32_t id_;
    std::uint32_t width_;
    std::uint32_t height_;
};

// Uploads the pixels with clamped edges and no mipmaps; nothing when the GPU refuses them.
std::shared_ptr<GpuTexture> upload_texture(const platform::RgbaImage& image, TextureFilter filter);

// The board's seven textures; each is filled when its picture has arrived.
struct LoadedTextures {
    std::shared_ptr<GpuTexture> background, logo, payment_zelle, payment_cash_app, payment_venmo, payment_paypal,
        payment_custom;

    bool payment_loaded(config::PaymentMethod method) const;
};

// What the renderer is lent for one frame; `storage` holds the entries the pointers name, so it
// stays where it was filled.
struct LentTextures {
    std::array<ui::BoardTexture, 7> storage{};
    ui::BoardTextures board;
    LentTextures() = default;
    LentTextures(const LentTextures&) = delete;
    LentTextures& operator=(const LentTextures&) = delete;
};
void lend(const LoadedTextures& textures, LentTextures& out);

}  // namespace korvane::app
