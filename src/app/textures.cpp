#include "app/textures.h"

#include <GL/gl.h>

#include <cstdint>

#include "ui/frame_damage.h"

namespace korvane::app {

GpuTexture::~GpuTexture() {
    if (id_ == 0) return;
    GLuint id = id_;
    glDeleteTextures(1, &id);
}

ui::BoardTexture GpuTexture::board_texture() const {
    return {reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id_)),
            ImVec2(static_cast<float>(width_), static_cast<float>(height_))};
}

std::shared_ptr<GpuTexture> upload_texture(const platform::RgbaImage& image, TextureFilter filter) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return nullptr;
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return nullptr;
    const GLint mode = filter == TextureFilter::linear ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    // The name may be one a released picture had: what drew it is drawn again.
    ui::note_texture_written(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id)));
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
    const std::array<const std::shared_ptr<GpuTexture>*, 7> all{
        &textures.background,    &textures.logo,           &textures.payment_zelle, &textures.payment_cash_app,
        &textures.payment_venmo, &textures.payment_paypal, &textures.payment_custom};
    const std::array<const ui::BoardTexture**, 7> slots{
        &out.board.background,    &out.board.logo,           &out.board.payment_zelle, &out.board.payment_cash_app,
        &out.board.payment_venmo, &out.board.payment_paypal, &out.board.payment_custom};
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!*all[i]) continue;
        out.storage[i] = (*all[i])->board_texture();
        *slots[i] = &out.storage[i];
    }
}

}  // namespace korvane::app
