/*
 * Turns decoded RGBA pictures into OpenGL textures and hands them to the board's renderer.
 * upload_texture gives the texture to a shared GpuTexture, whose destructor deletes it. lend then
 * fills a frame's entries with handles and sizes alone, so the LoadedTextures must keep their
 * pictures until that frame is drawn.
 */
#include "app/textures.h"

#include <GL/gl.h>

#include "ui/gl/frame_damage.h"
#include "ui/gl/texture.h"

namespace korvane::app {

GpuTexture::~GpuTexture() {
    ui::gl::delete_texture(id_);
}

ui::BoardTexture GpuTexture::board_texture() const {
    return {ui::gl::texture_handle(id_), ImVec2(static_cast<float>(width_), static_cast<float>(height_))};
}

std::shared_ptr<GpuTexture> upload_texture(const platform::RgbaImage& image, TextureFilter filter) {
    // A zero size is refused by itself, as 0 pixels would match 0 bytes. The width is widened
    // before multiplying; a 2x2 picture needs 16 bytes.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return nullptr;
    const std::uint32_t id = ui::gl::create_bound_texture(filter, ui::gl::TextureEdges::clamp);
    if (id == 0) return nullptr;
    ui::gl::upload_rgba(image.width, image.height, image.pixels.data(), false);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    // The name may be one a released picture had: what drew it is drawn again.
    ui::note_texture_written(ui::gl::texture_handle(id));
    // Owns the name even after a failed upload: returning nullptr then drops the only holder,
    // which deletes the texture.
    auto texture = std::make_shared<GpuTexture>(id, image.width, image.height);
    return ok ? texture : nullptr;
}

bool LoadedTextures::payment_loaded(config::PaymentMethod method) const {
    switch (method) {
        case config::PaymentMethod::zelle: return payment_zelle != nullptr;
        case config::PaymentMethod::cash_app: return payment_cash_app != nullptr;
        case config::PaymentMethod::venmo: return payment_venmo != nullptr;
        case config::PaymentMethod::paypal: return payment_paypal != nullptr;
        case config::PaymentMethod::custom: return payment_custom != nullptr;
    }
    return false;
}

void lend(const LoadedTextures& textures, LentTextures& out) {
    // Paired by index with the slots below, so both lists keep one order: index 2 is payment_zelle
    // in each.
    const std::array<const std::shared_ptr<GpuTexture>*, 7> all{
        &textures.background,    &textures.logo,           &textures.payment_zelle, &textures.payment_cash_app,
        &textures.payment_venmo, &textures.payment_paypal, &textures.payment_custom};
    const std::array<const ui::BoardTexture**, 7> slots{
        &out.board.background,    &out.board.logo,           &out.board.payment_zelle, &out.board.payment_cash_app,
        &out.board.payment_venmo, &out.board.payment_paypal, &out.board.payment_custom};
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A missing picture leaves its slot untouched, not cleared.
        if (!*all[i]) continue;
        out.storage[i] = (*all[i])->board_texture();
        *slots[i] = &out.storage[i];
    }
}

}  // namespace korvane::app
