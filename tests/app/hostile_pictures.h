#pragma once

// Pictures made to cost a decoder memory or time, written with the same libraries the board
// reads them with; shared by the tests and the benchmarks.

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/image_encode.h"
#include "support/libjpeg_encode.h"

namespace korvane::app::testing::hostile {

using test_support::deflated;
using test_support::grey_png;
using test_support::libjpeg_jpeg;
using test_support::png_with_excess_pixel_data;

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

// A valid progressive grey JPEG of `scans` scans (at most 505): the DC, then each AC coefficient
// on its own, sent a bit at a time from bit 7 down; arithmetic-coded when asked.
inline std::string jpeg_of_scans(int side, int scans, bool arithmetic) {
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k)
        for (int bit = 7; bit >= 0; --bit)
            script.push_back(bit == 7 ? jpeg_scan_info{1, {0}, k, k, 0, 7}
                                      : jpeg_scan_info{1, {0}, k, k, bit + 1, bit});
    script.resize(static_cast<std::size_t>(std::min<int>(scans, static_cast<int>(script.size()))));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side));
    return libjpeg_jpeg(
        side, side, 1, JCS_GRAYSCALE,
        [&](jpeg_compress_struct& cinfo) {
            cinfo.scan_info = script.data();
            cinfo.num_scans = static_cast<int>(script.size());
            cinfo.arith_code = arithmetic ? TRUE : FALSE;
        },
        [&](JDIMENSION y) {
            for (int x = 0; x < side; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x + y) / 64 % 256);
            return row.data();
        });
}

// Bits into bytes as a JPEG's entropy-coded data holds them: each 0xFF followed by a zero, the
// last byte filled with ones.
class JpegBits {
public:
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | (value >> i & 1));
            if (++filled_ == 8) flush_byte();
        }
    }
    std::string finish() {
        while (filled_ != 0) put(1, 1);
        return std::move(out_);
    }

private:
    void flush_byte() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xFF) out_ += '\0';
        byte_ = 0;
        filled_ = 0;
    }
    std::string out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

// A progressive grey JPEG of `scans` scans written byte by byte, of a picture whose coefficients
// are all zero (mid grey): the DC scan, then scans of one AC coefficient a bit at a time, each
// telling in a few runs that every block has nothing. Written at once at any size, where libjpeg
// takes seconds a scan; the decoder still goes over every block in every scan.
inline std::string grey_jpeg_of_empty_scans(int side, int scans) {
    auto segment = [](std::uint8_t marker, const std::string& body) {
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               body;
    };
    std::string jpeg = "\xFF\xD8";
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    jpeg += segment(0xC2, std::string{8, static_cast<char>(side >> 8), static_cast<char>(side & 0xFF),
                                      static_cast<char>(side >> 8), static_cast<char>(side & 0xFF), 1, 1, 0x11, 0});
    // DC: one code, "0", for a difference of nothing. AC: the fifteen runs of empty blocks EOB0
    // to EOB14, four bits each, their code the run's size.
    std::string dc{0x00, 1};
    dc += std::string(15, '\0') + std::string(1, '\0');
    std::string ac{0x10, 0, 0, 0, 15};
    ac += std::string(12, '\0');
    for (int r = 0; r < 15; ++r) ac += static_cast<char>(r << 4);
    jpeg += segment(0xC4, dc + ac);
    const std::uint64_t blocks = std::uint64_t((side + 7) / 8) * ((side + 7) / 8);
    auto scan = [&](int first, int ah, int al) {
        jpeg += segment(0xDA, std::string{1, 1, 0x00, static_cast<char>(first), static_cast<char>(first),
                                          static_cast<char>(ah << 4 | al)});
        JpegBits bits;
        if (first == 0) {
            for (std::uint64_t b = 0; b < blocks; ++b) bits.put(0, 1);
        } else {
            for (std::uint64_t left = blocks; left > 0;) {
                const std::uint64_t run = std::min<std::uint64_t>(left, 32767);
                const int r = std::bit_width(run) - 1;
                bits.put(static_cast<std::uint32_t>(r), 4);
                bits.put(static_cast<std::uint32_t>(run - (std::uint64_t{1} << r)), r);
                left -= run;
            }
        }
        jpeg += bits.finish();
    };
    scan(0, 0, 0);
    for (int k = 1, made = 1; k < 64 && made < scans; ++k)
        for (int bit = 7; bit >= 0 && made < scans; --bit, ++made) scan(k, bit == 7 ? 0 : bit + 1, bit);
    return jpeg + "\xFF\xD9";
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
