/*
 * Loads a font file in steps, from the cheapest check to the dearest: file kind and size, then the
 * bounds of the table directory, then opening the first face. stb_truetype is given a pointer
 * without a length, so the directory check must come before any call into it.
 */
#include "ui/toolkit/font_file.h"

#include <stb_truetype.h>

#include <system_error>

#include "core/file.h"

namespace korvane::ui {

namespace {

// Font files store numbers with the highest byte first. Neither reader checks bounds, so callers
// must know that the bytes exist. Going through unsigned char keeps bytes from 0x80 up from being
// sign-extended.
std::uint32_t be32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])); };
    return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}

std::uint32_t be16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// stb_truetype trusts every offset it reads, so the table directory is checked first: each
// table must lie inside the data.
bool table_directory_fits(std::string_view b, std::size_t start) {
    // The first test keeps the subtraction from wrapping, as `start` can come from the file
    // itself.
    if (start > b.size() || b.size() - start < 12) return false;
    std::uint32_t version = be32(b, start);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */ &&
        version != 0x74797031 /* typ1 */)
        return false;
    std::size_t tables = be16(b, start + 4);
    if (tables == 0 || b.size() - start - 12 < tables * 16) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t record = start + 12 + i * 16;
        std::uint64_t offset = be32(b, record + 8);
        std::uint64_t length = be32(b, record + 12);
        // Offsets count from the beginning of the data, not from `start`. The sum needs 64 bits:
        // in 32, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
        if (offset + length > b.size()) return false;
    }
    return true;
}

}  // namespace

bool is_usable_font(std::string_view bytes) {
    if (bytes.size() < 12) return false;
    std::size_t start = 0;
    if (bytes.substr(0, 4) == "ttcf") {
        // A collection holds its face count at byte 8 and the offset of its first face at byte 12.
        if (bytes.size() < 16 || be32(bytes, 8) == 0) return false;
        start = be32(bytes, 12);
    }
    if (!table_directory_fits(bytes, start)) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    // The library must land on the same face whose directory was just checked.
    if (offset < 0 || static_cast<std::size_t>(offset) != start) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, offset) != 0;
}

Result<std::string> read_font_file(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (size > kMaxFontFileBytes) return fail("the file is larger than 32 MiB");
    auto bytes = read_file(path);
    if (!bytes) return fail(bytes.error());
    // Checked again because the file may have grown since its size was asked for.
    if (bytes->size() > kMaxFontFileBytes) return fail("the file is larger than 32 MiB");
    if (!is_usable_font(*bytes)) return fail("not a font file that can be read");
    return bytes;
}

}  // namespace korvane::ui
