#pragma once

// JPEGs written with libjpeg's own interface (scan scripts, arithmetic coding, plain CMYK), for
// tests and benchmarks.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace korvane::test_support {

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

// A grey picture of gentle stripes in a DC scan and `scans` - 1 scans of all 63 AC coefficients,
// the first of their bit 10 and up, each next a bit further down.
inline std::string grey_jpeg_full_scans(int side, int scans) {
    std::vector<jpeg_scan_info> script{{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 10}};
    for (int bit = 10; bit > 0 && static_cast<int>(script.size()) < scans; --bit)
        script.push_back({1, {0}, 1, 63, bit, bit - 1});
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side));
    return libjpeg_jpeg(
        side, side, 1, JCS_GRAYSCALE,
        [&](jpeg_compress_struct& cinfo) {
            cinfo.scan_info = script.data();
            cinfo.num_scans = static_cast<int>(script.size());
        },
        [&](JDIMENSION y) {
            for (int x = 0; x < side; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x + y) / 8 % 256);
            return row.data();
        });
}

}  // namespace korvane::test_support
