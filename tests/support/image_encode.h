#pragma once

// Pictures for tests and benchmarks, written with the same libraries the board reads them with.
// Header-only: a target links libpng, zlib or TurboJPEG only for what it calls.

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace korvane::test_support {

// The bytes as one zlib stream at the best compression, as PNG's compressed chunks hold them.
inline std::string deflated(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

// A chunk written raw, `copies` times, between the header and the pixels.
struct PngChunk {
    std::string name;  // four letters
    std::string data;
    int copies = 1;
};

struct PngForm {
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    bool interlaced = false;
    int compression_level = -1;  // libpng's own choice
    std::vector<PngChunk> chunks;
};

// A PNG of the form whose rows `write_rows(png)` writes with libpng's row calls; libpng's
// interlace handling is already on for an interlaced form.
template <typename WriteRows>
std::string png_of(std::uint32_t w, std::uint32_t h, const PngForm& form, WriteRows write_rows) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    if (form.compression_level >= 0) png_set_compression_level(png, form.compression_level);
    png_set_IHDR(png, info, w, h, 8, form.colour_type, form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (const auto& chunk : form.chunks)
        for (int i = 0; i < chunk.copies; ++i)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.name.data()),
                            reinterpret_cast<png_const_bytep>(chunk.data.data()), chunk.data.size());
    write_rows(png);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A grey PNG at the fastest compression whose rows come from `shade(x, y)`, so that a large
// picture never needs its pixels in memory; `interlaced` stores it in Adam7 passes.
template <typename Shade>
std::string grey_png(std::uint32_t w, std::uint32_t h, bool interlaced, const std::vector<PngChunk>& chunks,
                     Shade shade) {
    return png_of(w, h, {PNG_COLOR_TYPE_GRAY, interlaced, 1, chunks}, [&](png_structp png) {
        const int passes = interlaced ? png_set_interlace_handling(png) : 1;
        std::vector<std::uint8_t> row(w);
        for (int pass = 0; pass < passes; ++pass)
            for (std::uint32_t y = 0; y < h; ++y) {
                for (std::uint32_t x = 0; x < w; ++x) row[x] = shade(x, y);
                png_write_row(png, row.data());
            }
    });
}

// The pixels as an RGBA PNG.
inline std::string rgba_png(const platform::RgbaImage& image, bool interlaced,
                            const std::vector<PngChunk>& chunks = {}) {
    return png_of(image.width, image.height, {PNG_COLOR_TYPE_RGB_ALPHA, interlaced, -1, chunks}, [&](png_structp png) {
        std::vector<png_bytep> rows;
        for (std::uint32_t y = 0; y < image.height; ++y)
            rows.push_back(const_cast<png_bytep>(&image.pixels[std::size_t{y} * image.width * 4]));
        png_write_image(png, rows.data());
    });
}

// The pixels, of TurboJPEG's pixel format `format`, as TurboJPEG writes a JPEG of them; empty
// when it refuses.
inline std::string turbo_jpeg(const unsigned char* pixels, int w, int h, int format, int subsampling, int quality,
                              int flags) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, pixels, w, 0, h, format, &out, &size, subsampling, quality, flags);
    std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// A baseline 4:4:4 JPEG of one colour.
inline std::string solid_jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, int quality) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    return turbo_jpeg(rgb.data(), w, h, TJPF_RGB, TJSAMP_444, quality, 0);
}

// The JPEG with its frame header (baseline or progressive) made to claim another size.
inline std::string claiming(std::string jpeg, std::uint16_t w, std::uint16_t h) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == '\xFF' && (jpeg[at + 1] == '\xC0' || jpeg[at + 1] == '\xC2')) {
            jpeg[at + 5] = static_cast<char>(h >> 8);
            jpeg[at + 6] = static_cast<char>(h);
            jpeg[at + 7] = static_cast<char>(w >> 8);
            jpeg[at + 8] = static_cast<char>(w);
            break;
        }
    return jpeg;
}

// A grey PNG whose compressed pixel data goes on past its last row: rows of `shade` and then
// `excess_mib` MiB of zeros, written as one block of a MiB repeated, so the file stays small.
inline std::string png_with_excess_pixel_data(std::uint32_t side, std::uint8_t shade, std::uint32_t excess_mib) {
    const std::string rows = [&] {
        std::string r;
        for (std::uint32_t y = 0; y < side; ++y) r += '\0' + std::string(side, static_cast<char>(shade));
        return r;
    }();
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    auto deflate_some = [&](const std::string& in, int flush) {
        std::string out(deflateBound(&z, in.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    // Each flushed block stands alone, so the block of zeros can be repeated as it is.
    std::string data = deflate_some(rows, Z_FULL_FLUSH);
    const std::string block = deflate_some(zeros, Z_FULL_FLUSH);
    std::string end = deflate_some("", Z_FINISH);
    deflateEnd(&z);
    uLong check = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    const uLong block_check =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    data.reserve(data.size() + block.size() * excess_mib + end.size());
    for (std::uint32_t i = 0; i < excess_mib; ++i) {
        data += block;
        check = adler32_combine(check, block_check, static_cast<z_off_t>(zeros.size()));
    }
    for (int i = 0; i < 4; ++i) end[end.size() - 4 + i] = static_cast<char>(check >> (24 - 8 * i));
    data += end;

    auto chunk = [](const std::string& type, std::string_view body) {
        std::string c(4, '\0');
        for (int i = 0; i < 4; ++i) c[i] = static_cast<char>(body.size() >> (24 - 8 * i));
        c += type;
        c += body;
        const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(c.data() + 4), c.size() - 4);
        for (int i = 0; i < 4; ++i) c += static_cast<char>(crc >> (24 - 8 * i));
        return c;
    };
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i) header[i] = header[4 + i] = static_cast<char>(side >> (24 - 8 * i));
    header[8] = 8;  // 8-bit grey, not interlaced
    std::string png = "\x89PNG\r\n\x1A\n" + chunk("IHDR", header);
    for (std::size_t at = 0; at < data.size(); at += 1 << 20)
        png += chunk("IDAT", std::string_view(data).substr(at, 1 << 20));
    return png + chunk("IEND", "");
}

}  // namespace korvane::test_support
