#pragma once

// Pictures made to cost a decoder memory or time, written with the same libraries the board
// reads them with; shared by the tests and the benchmarks.

#include <turbojpeg.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/image_encode.h"

namespace korvane::app::testing::hostile {

using test_support::deflated;
using test_support::grey_png;

inline std::uint8_t plain_grey(std::uint32_t, std::uint32_t) {
    return 200;
}

// A small picture carrying `count` compressed text chunks of `inflated_bytes` each.
inline std::string png_full_of_text(int count, std::size_t inflated_bytes) {
    const std::string text = std::string("Comment\0\0", 9) + deflated(std::string(inflated_bytes, 'a'));
    return grey_png(16, 16, false, {{"zTXt", text, count}}, plain_grey);
}

// A small picture with a colour profile that claims, and inflates to, `profile_bytes`.
inline std::string png_with_huge_profile(std::uint32_t profile_bytes) {
    std::string profile(profile_bytes, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put32(0, profile_bytes);
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "GRAY");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    put32(68, 0x0000F6D6);  // the D50 illuminant
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    const std::string chunk = std::string("icc\0\0", 5) + deflated(profile);
    return grey_png(16, 16, false, {{"iCCP", chunk}}, plain_grey);
}

inline std::string interlaced_png(std::uint32_t side) {
    return grey_png(side, side, true, {}, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x / 64 + y / 64) % 2 ? 40 : 220);
    });
}

// Colour stripes, as a progressive or a baseline JPEG as TurboJPEG writes them.
inline std::string striped_jpeg(int side, int subsampling, int flags) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(side) * side * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i / 3 % static_cast<std::size_t>(side) / 32 * 40 + i % 3 * 60);
    return test_support::turbo_jpeg(rgb.data(), side, side, TJPF_RGB, subsampling, 90, flags);
}

inline std::string progressive_jpeg(int side, int subsampling) {
    return striped_jpeg(side, subsampling, TJFLAG_PROGRESSIVE);
}

inline std::string baseline_jpeg(int side) {
    return striped_jpeg(side, TJSAMP_420, 0);
}

// A JPEG written with libjpeg's own interface at quality 95: `configure(cinfo)` after its
// defaults, and `row(y)` for the samples of each row.
template <typename Configure, typename Row>
std::string libjpeg_jpeg(int w, int h, int components, J_COLOR_SPACE space, Configure configure, Row row) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row(cinfo.next_scanline)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    std::free(out);
    return jpeg;
}

// A valid progressive grey JPEG of 1 + 63 × (refinements + 1) scans: the DC, then each AC
// coefficient on its own, sent a bit at a time from bit `refinements` down.
inline std::string jpeg_of_many_scans(int side, int refinements) {
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        script.push_back({1, {0}, k, k, 0, refinements});
        for (int bit = refinements; bit > 0; --bit) script.push_back({1, {0}, k, k, bit, bit - 1});
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side));
    return libjpeg_jpeg(
        side, side, 1, JCS_GRAYSCALE,
        [&](jpeg_compress_struct& cinfo) {
            cinfo.scan_info = script.data();
            cinfo.num_scans = static_cast<int>(script.size());
        },
        [&](JDIMENSION y) {
            for (int x = 0; x < side; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x + y) / 64 % 256);
            return row.data();
        });
}

// A JPEG of one ink colour; `ycck` writes it as TurboJPEG does (YCCK), else as plain CMYK.
// The inks are stored as Adobe's programs store them: 255 is no ink.
inline std::string cmyk_jpeg(int w, int h, std::array<unsigned char, 4> inks, bool ycck) {
    std::vector<unsigned char> cmyk;
    for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), inks.begin(), inks.end());
    if (ycck) return test_support::turbo_jpeg(cmyk.data(), w, h, TJPF_CMYK, TJSAMP_444, 90, 0);
    return libjpeg_jpeg(
        w, h, 4, JCS_CMYK, [](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, JCS_CMYK); },
        [&](JDIMENSION y) { return &cmyk[static_cast<std::size_t>(y) * w * 4]; });
}

}  // namespace korvane::app::testing::hostile
