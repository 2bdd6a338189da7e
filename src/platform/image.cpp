#include "platform/image.h"

#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

namespace korvane::platform {

namespace {

struct Signature {
    ImageFormat format;
    std::size_t offset;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// WebP is "RIFF", four bytes of length, then "WEBP"; its two entries must both match.
constexpr std::array<Signature, 9> kSignatures{{
    {ImageFormat::png, 0, "\x89PNG\r\n\x1A\n"sv},
    {ImageFormat::jpeg, 0, "\xFF\xD8\xFF"sv},
    {ImageFormat::gif, 0, "GIF87a"sv},
    {ImageFormat::gif, 0, "GIF89a"sv},
    {ImageFormat::webp, 8, "WEBP"sv},
    {ImageFormat::tiff, 0, "II*\0"sv},
    {ImageFormat::tiff, 0, "MM\0*"sv},
    {ImageFormat::ico, 0, "\0\0\1\0"sv},
    {ImageFormat::bmp, 0, "BM"sv},
}};

constexpr std::array<std::string_view, 7> kFormatNames{"PNG", "JPEG", "GIF", "BMP", "WebP", "TIFF", "ICO"};

bool matches(std::string_view bytes, const Signature& s) {
    if (bytes.size() < s.offset + s.bytes.size()) return false;
    if (s.format == ImageFormat::webp && !bytes.starts_with("RIFF")) return false;
    return bytes.substr(s.offset, s.bytes.size()) == s.bytes;
}

std::unexpected<std::string> decode_failure(std::string_view cause) {
    return fail(fmt::format("failed to decode image: {}", cause));
}

Result<void> check_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return decode_failure("the picture has no pixels");
    if (width > kMaxImageSide || height > kMaxImageSide)
        return decode_failure(fmt::format("{} x {} pixels is larger than the limit of {} x {}", width, height,
                                          kMaxImageSide, kMaxImageSide));
    return {};
}

std::uint32_t read_be(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Counts a buffer's bytes with the meter while alive.
class Counted {
public:
    Counted(PixelMeter* meter, std::size_t bytes) : meter_(meter), bytes_(bytes) {
        if (meter_) meter_->add(bytes_);
    }
    ~Counted() {
        if (meter_) meter_->remove(bytes_);
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    PixelMeter* meter_;
    std::size_t bytes_;
};

// The source pixels that output pixel `i` of `out` covers along a side of `in` pixels; when
// shrinking, the spans of consecutive pixels meet, so every source pixel counts once.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t out, std::uint32_t in) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * in / out);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * in / out);
    return {first, std::max(last, first + 1)};
}

// The source pixel that output pixel `i` keeps when picking the nearest.
std::uint32_t nearest(std::uint32_t i, std::uint32_t out, std::uint32_t in) {
    return static_cast<std::uint32_t>((std::uint64_t{i} * 2 + 1) * in / (2 * out));
}

struct Size {
    std::uint32_t width, height;
};

// The picture's size within the fit, its proportions kept; nothing when it fits already. The
// side that meets its bound first sets the scale; the other is rounded and kept within its bound.
std::optional<Size> fitted_size(std::uint32_t width, std::uint32_t height, ImageFit fit) {
    if (fit.width == 0 || fit.height == 0 || width == 0 || height == 0) return std::nullopt;
    if (width <= fit.width && height <= fit.height) return std::nullopt;
    if (std::uint64_t{fit.width} * height <= std::uint64_t{fit.height} * width)
        return Size{fit.width, static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
                                   (std::uint64_t{height} * fit.width + width / 2) / width, 1, fit.height))};
    return Size{static_cast<std::uint32_t>(
                    std::clamp<std::uint64_t>((std::uint64_t{width} * fit.height + height / 2) / height, 1, fit.width)),
                fit.height};
}

// One averaged output pixel from the sums of the source pixels it covers, colours weighted by
// their alpha so that transparent pixels lend no colour to an edge.
template <typename Sum>
void put_average(std::uint8_t* p, const std::array<Sum, 4>& sum, std::uint64_t count) {
    if (sum[3] > 0)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
    p[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
}

template <typename Sum>
void add_pixel(std::array<Sum, 4>& sum, const std::uint8_t* p) {
    sum[0] += static_cast<Sum>(std::uint32_t{p[0]} * p[3]);
    sum[1] += static_cast<Sum>(std::uint32_t{p[1]} * p[3]);
    sum[2] += static_cast<Sum>(std::uint32_t{p[2]} * p[3]);
    sum[3] += p[3];
}

// Shrinks a picture handed over one row at a time, top down, so that a decoder need not hold
// the whole of it.
class RowShrinker {
public:
    RowShrinker(Size in, Size out, ImageScaling scaling)
        : in_(in),
          scaling_(scaling),
          out_{out.width, out.height, std::vector<std::uint8_t>(std::size_t{out.width} * out.height * 4)} {
        if (scaling_ == ImageScaling::nearest) {
            for (std::uint32_t x = 0; x < out.width; ++x) columns_.push_back(nearest(x, out.width, in.width));
            return;
        }
        sums_.resize(out.width);
        counts_.resize(out.width);
        columns_.resize(in.width);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const auto [x0, x1] = span(x, out.width, in.width);
            counts_[x] = x1 - x0;
            for (std::uint32_t sx = x0; sx < x1; ++sx) columns_[sx] = x;
        }
    }

    // The next source row: `in.width` pixels of RGBA.
    void add_row(const std::uint8_t* row) {
        if (out_row_ >= out_.height) return;
        if (scaling_ == ImageScaling::nearest) {
            if (next_row_++ != nearest(out_row_, out_.height, in_.height)) return;
            std::uint8_t* out = &out_.pixels[std::size_t{out_row_} * out_.width * 4];
            for (std::uint32_t x = 0; x < out_.width; ++x)
                std::copy_n(row + std::size_t{columns_[x]} * 4, 4, out + std::size_t{x} * 4);
            ++out_row_;
            return;
        }
        for (std::uint32_t sx = 0; sx < in_.width; ++sx) add_pixel(sums_[columns_[sx]], row + std::size_t{sx} * 4);
        const auto [y0, y1] = span(out_row_, out_.height, in_.height);
        if (++next_row_ < y1) return;
        std::uint8_t* out = &out_.pixels[std::size_t{out_row_} * out_.width * 4];
        for (std::uint32_t x = 0; x < out_.width; ++x) {
            put_average(out + std::size_t{x} * 4, sums_[x], std::uint64_t{counts_[x]} * (y1 - y0));
            sums_[x] = {};
        }
        ++out_row_;
    }

    RgbaImage& image() { return out_; }

private:
    Size in_;
    ImageScaling scaling_;
    RgbaImage out_;
    std::uint32_t next_row_ = 0;          // source rows seen
    std::uint32_t out_row_ = 0;           // output rows done
    std::vector<std::uint32_t> columns_;  // average: output column of each source column; nearest: the reverse
    std::vector<std::uint32_t> counts_;   // source columns of each output column
    std::vector<std::array<std::uint64_t, 4>> sums_;
};

// The output pixel each source row or column falls in when averaging.
std::vector<std::uint32_t> cover_map(std::uint32_t out, std::uint32_t in) {
    std::vector<std::uint32_t> map(in);
    for (std::uint32_t i = 0; i < out; ++i) {
        const auto [first, last] = span(i, out, in);
        for (std::uint32_t s = first; s < last; ++s) map[s] = i;
    }
    return map;
}

constexpr std::uint32_t kNotKept = std::numeric_limits<std::uint32_t>::max();

// The output pixel each source row or column gives when picking the nearest, or kNotKept.
std::vector<std::uint32_t> pick_map(std::uint32_t out, std::uint32_t in) {
    std::vector<std::uint32_t> map(in, kNotKept);
    for (std::uint32_t i = 0; i < out; ++i) map[nearest(i, out, in)] = i;
    return map;
}

// Shrinks a picture whose pixels arrive in any order (an interlaced PNG's passes), with a sum
// for each output pixel; the sums are as narrow as the most pixels one output pixel covers allows.
template <typename Sum>
class PixelAverager {
public:
    PixelAverager(Size in, Size out, PixelMeter* meter)
        : out_(out),
          columns_(cover_map(out.width, in.width)),
          rows_(cover_map(out.height, in.height)),
          sums_(std::size_t{out.width} * out.height),
          counted_(meter, sums_.size() * sizeof(sums_[0])) {}

    void add(std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
        add_pixel(sums_[std::size_t{rows_[y]} * out_.width + columns_[x]], p);
    }

    RgbaImage finish(Size in) {
        RgbaImage image{out_.width, out_.height, std::vector<std::uint8_t>(std::size_t{out_.width} * out_.height * 4)};
        for (std::uint32_t y = 0; y < out_.height; ++y) {
            const auto [y0, y1] = span(y, out_.height, in.height);
            for (std::uint32_t x = 0; x < out_.width; ++x) {
                const auto [x0, x1] = span(x, out_.width, in.width);
                const std::size_t at = std::size_t{y} * out_.width + x;
                put_average(&image.pixels[at * 4], sums_[at], std::uint64_t{x1 - x0} * (y1 - y0));
            }
        }
        return image;
    }

private:
    Size out_;
    std::vector<std::uint32_t> columns_, rows_;
    std::vector<std::array<Sum, 4>> sums_;
    Counted counted_;
};

// ---- PNG ----

// libpng reports errors by a long jump back into the function that armed it; the functions
// that arm it below hold no objects with destructors, and the state lives in this record.
struct PngStream {
    std::string_view bytes;
    std::size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    std::uint32_t height = 0;
    bool interlaced = false;
    // Set when libpng asks for more of the file after the last row: what compressed data follows
    // is never inflated, however much it would inflate to.
    bool all_rows_read = false;
};

constexpr char kGivenUp[] = "given up";

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    if (stream->height > 0 && (stream->interlaced ? png_get_current_pass_number(png) >= 7
                                                  : png_get_current_row_number(png) >= stream->height)) {
        stream->all_rows_read = true;
        png_longjmp(png, 1);
    }
    if (count > stream->bytes.size() - stream->position) png_error(png, "the file ends early");
    std::memcpy(out, stream->bytes.data() + stream->position, count);
    stream->position += count;
}

[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    auto* stream = static_cast<PngStream*>(png_get_error_ptr(png));
    std::snprintf(stream->message, sizeof stream->message, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Chunks the board never uses: text, colour profiles, suggested palettes and Exif data are
// skipped unread, so no compressed chunk is ever inflated. Each name ends with a NUL.
constexpr png_byte kSkippedChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf";

// The header, with the reading set to straight 8-bit RGBA in the sRGB space; false on an error.
bool png_begin(PngStream& stream, std::uint32_t& width, std::uint32_t& height, bool& interlaced) {
    if (setjmp(png_jmpbuf(stream.png))) return false;
    png_set_user_limits(stream.png, kMaxImageSide, kMaxImageSide);
    // What the kept chunks (palette, transparency, gamma) need, and no more of them.
    png_set_chunk_cache_max(stream.png, 32);
    png_set_chunk_malloc_max(stream.png, 64 * 1024);
    png_set_keep_unknown_chunks(stream.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(stream.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, sizeof kSkippedChunks / 5);
    png_set_read_fn(stream.png, &stream, png_read_bytes);
    png_read_info(stream.png, stream.info);
    width = png_get_image_width(stream.png, stream.info);
    height = png_get_image_height(stream.png, stream.info);
    interlaced = png_get_interlace_type(stream.png, stream.info) != PNG_INTERLACE_NONE;
    png_set_gamma(stream.png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    png_set_expand(stream.png);
    png_set_scale_16(stream.png);
    png_set_gray_to_rgb(stream.png);
    png_set_filler(stream.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(stream.png, stream.info);
    return png_get_rowbytes(stream.png, stream.info) == std::size_t{width} * 4;
}

bool png_give_up(PngStream& stream, const KeepDecoding& keep_going) {
    if (!keep_going || keep_going()) return false;
    std::snprintf(stream.message, sizeof stream.message, "%s", kGivenUp);
    return true;
}

// Rows top down, each handed to `take(y, row)`. The last row is in `row` once libpng has
// filled it, also when the reading ends on the data after it.
template <typename Take>
bool png_read_rows(PngStream& stream, std::uint8_t* row, std::uint32_t height, Take& take,
                   const KeepDecoding& keep_going) {
    if (setjmp(png_jmpbuf(stream.png))) {
        if (!stream.all_rows_read) return false;
        take(height - 1, row);
        return true;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        if (png_give_up(stream, keep_going)) return false;
        png_read_row(stream.png, row, nullptr);
        take(y, row);
    }
    return true;
}

// An interlaced picture's seven passes as libpng hands them over, each pass a smaller picture
// of its own; every pixel goes to `put(x, y, pixel)` at its place in the whole.
template <typename Put>
bool png_read_passes(PngStream& stream, std::uint8_t* row, Size size, Put& put, const KeepDecoding& keep_going) {
    auto spread = [&](int pass, std::uint32_t r) {
        const std::uint32_t y = PNG_ROW_FROM_PASS_ROW(r, pass);
        for (std::uint32_t i = 0; i < PNG_PASS_COLS(size.width, pass); ++i)
            put(PNG_COL_FROM_PASS_COL(i, pass), y, row + std::size_t{i} * 4);
    };
    if (setjmp(png_jmpbuf(stream.png))) {
        if (!stream.all_rows_read) return false;
        for (int pass = 6; pass >= 0; --pass)
            if (PNG_PASS_COLS(size.width, pass) != 0 && PNG_PASS_ROWS(size.height, pass) != 0) {
                spread(pass, PNG_PASS_ROWS(size.height, pass) - 1);
                break;
            }
        return true;
    }
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint32_t columns = PNG_PASS_COLS(size.width, pass), rows = PNG_PASS_ROWS(size.height, pass);
        if (columns == 0 || rows == 0) continue;
        for (std::uint32_t r = 0; r < rows; ++r) {
            if (png_give_up(stream, keep_going)) return false;
            png_read_row(stream.png, row, nullptr);
            spread(pass, r);
        }
    }
    return true;
}

Result<RgbaImage> decode_png(std::string_view bytes, ImageFit fit, PixelMeter* meter, const KeepDecoding& keep_going) {
    // The header's size is looked at before libpng reads anything else, so that an oversized
    // picture is named by its size.
    if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR")
        if (auto ok = check_size(read_be(bytes, 16, 4), read_be(bytes, 20, 4)); !ok) return std::unexpected(ok.error());
    PngStream stream{bytes};
    stream.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, png_failed, png_warned);
    if (stream.png == nullptr) return decode_failure("PNG: out of memory");
    stream.info = png_create_info_struct(stream.png);
    struct Release {
        PngStream& s;
        ~Release() { png_destroy_read_struct(&s.png, s.info != nullptr ? &s.info : nullptr, nullptr); }
    } release{stream};
    if (stream.info == nullptr) return decode_failure("PNG: out of memory");
    auto failed = [&] { return decode_failure(std::string("PNG: ") + stream.message); };
    std::uint32_t width = 0, height = 0;
    bool interlaced = false;
    if (!png_begin(stream, width, height, interlaced)) {
        if (stream.message[0] == '\0') return decode_failure("PNG: the pixels are in a layout that cannot be read");
        return failed();
    }
    if (auto ok = check_size(width, height); !ok) return std::unexpected(ok.error());
    stream.height = height;
    stream.interlaced = interlaced;
    const Size in{width, height};
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    const Counted row_counted(meter, row.size());
    const auto size = fitted_size(width, height, fit);

    if (!size) {
        RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
        const Counted out_counted(meter, out.pixels.size());
        auto whole = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
            std::memcpy(&out.pixels[(std::size_t{y} * width + x) * 4], p, 4);
        };
        auto copy = [&](std::uint32_t y, const std::uint8_t* r) {
            std::memcpy(&out.pixels[std::size_t{y} * width * 4], r, row.size());
        };
        if (!(interlaced ? png_read_passes(stream, row.data(), in, whole, keep_going)
                         : png_read_rows(stream, row.data(), height, copy, keep_going)))
            return failed();
        return out;
    }
    if (!interlaced) {
        RowShrinker shrinker(in, *size, fit.scaling);
        const Counted out_counted(meter, shrinker.image().pixels.size());
        auto take = [&](std::uint32_t, const std::uint8_t* r) { shrinker.add_row(r); };
        if (!png_read_rows(stream, row.data(), height, take, keep_going)) return failed();
        return std::move(shrinker.image());
    }
    if (fit.scaling == ImageScaling::nearest) {
        RgbaImage out{size->width, size->height,
                      std::vector<std::uint8_t>(std::size_t{size->width} * size->height * 4)};
        const Counted out_counted(meter, out.pixels.size());
        const auto columns = pick_map(size->width, width), rows = pick_map(size->height, height);
        auto pick = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
            if (rows[y] != kNotKept && columns[x] != kNotKept)
                std::memcpy(&out.pixels[(std::size_t{rows[y]} * size->width + columns[x]) * 4], p, 4);
        };
        if (!png_read_passes(stream, row.data(), in, pick, keep_going)) return failed();
        return out;
    }
    // The most source pixels one output pixel covers decides whether 32-bit sums can hold them.
    const std::uint64_t most =
        std::uint64_t{(width + size->width - 1) / size->width + 1} * ((height + size->height - 1) / size->height + 1);
    auto average = [&]<typename Sum>(PixelAverager<Sum>& averager) -> Result<RgbaImage> {
        auto add = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) { averager.add(x, y, p); };
        if (!png_read_passes(stream, row.data(), in, add, keep_going)) return failed();
        auto out = averager.finish(in);
        const Counted out_counted(meter, out.pixels.size());
        return out;
    };
    if (most * 255 * 255 < std::numeric_limits<std::uint32_t>::max()) {
        PixelAverager<std::uint32_t> averager(in, *size, meter);
        return average(averager);
    }
    PixelAverager<std::uint64_t> averager(in, *size, meter);
    return average(averager);
}

// ---- JPEG ----

// What the frame header and the scan headers say about what a decode will cost, read before
// anything is decoded: a picture of several scans keeps every coefficient of every component
// until the last scan, and each scan goes over every block of its components again.
struct JpegLayout {
    bool several_scans = false;
    std::uint64_t coefficient_bytes = 0;
    int scans = 0;
    std::uint64_t scan_work = 0;
};

// A scan's cost in coefficients looked at: its band for each block, and as much again as 16
// coefficients for going over the block at all.
constexpr std::uint64_t kScanBlockWork = 16;

std::uint64_t scan_work(std::uint64_t blocks, int first_coefficient, int last_coefficient) {
    const int band = std::clamp(last_coefficient, 0, 63) - std::clamp(first_coefficient, 0, 63) + 1;
    return blocks * (static_cast<std::uint64_t>(std::max(band, 1)) + kScanBlockWork);
}

// The position after a scan's entropy-coded data: its next marker.
std::size_t skip_entropy_coded(std::string_view bytes, std::size_t at) {
    while (at + 1 < bytes.size()) {
        const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
        if (found == nullptr) return bytes.size();
        at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const auto next = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
        // A stuffed zero, a restart marker or a fill byte belongs to the data.
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
            at += next == 0xFF ? 1 : 2;
            continue;
        }
        return at;
    }
    return bytes.size();
}

// Nothing when the markers cannot be followed; the decoder then finds the fault itself.
std::optional<JpegLayout> jpeg_layout(std::string_view bytes) {
    std::optional<JpegLayout> layout;
    std::vector<std::uint64_t> blocks;  // of each component, in the frame's order
    std::vector<int> ids;
    bool progressive = false;
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9) break;
        const std::size_t length = read_be(bytes, at, 2);
        if (length < 2 || at + length > bytes.size()) return std::nullopt;
        const std::string_view segment = bytes.substr(at + 2, length - 2);
        at += length;
        const bool frame_header =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header && !layout) {
            if (segment.size() < 6) return std::nullopt;
            const std::uint32_t height = read_be(segment, 1, 2), width = read_be(segment, 3, 2);
            const std::size_t components = static_cast<unsigned char>(segment[5]);
            if (components == 0 || segment.size() < 6 + 3 * components) return std::nullopt;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            std::uint32_t h_max = 1, v_max = 1;
            for (std::size_t c = 0; c < components; ++c) {
                const auto factors = static_cast<unsigned char>(segment[7 + 3 * c]);
                h_max = std::max<std::uint32_t>(h_max, factors >> 4);
                v_max = std::max<std::uint32_t>(v_max, factors & 15);
            }
            layout.emplace();
            for (std::size_t c = 0; c < components; ++c) {
                const auto factors = static_cast<unsigned char>(segment[7 + 3 * c]);
                const std::uint64_t h = std::max(1, factors >> 4), v = std::max(1, factors & 15);
                // Blocks across and down, rounded up to whole units, as the decoder keeps them.
                const std::uint64_t across = (std::uint64_t{width} * h + h_max * 8 - 1) / (h_max * 8);
                const std::uint64_t down = (std::uint64_t{height} * v + v_max * 8 - 1) / (v_max * 8);
                layout->coefficient_bytes += (across + h - 1) / h * h * ((down + v - 1) / v * v) * 64 * 2;
                blocks.push_back(across * down);
                ids.push_back(static_cast<unsigned char>(segment[6 + 3 * c]));
            }
        }
        if (marker == 0xDA) {
            if (!layout || segment.empty()) return std::nullopt;
            const std::size_t in_scan = static_cast<unsigned char>(segment[0]);
            if (segment.size() < 1 + 2 * in_scan + 3) return std::nullopt;
            if (layout->scans == 0) layout->several_scans = progressive || in_scan < blocks.size();
            ++layout->scans;
            const int first = static_cast<unsigned char>(segment[1 + 2 * in_scan]);
            const int last = static_cast<unsigned char>(segment[2 + 2 * in_scan]);
            for (std::size_t i = 0; i < in_scan; ++i) {
                const auto id = static_cast<unsigned char>(segment[1 + 2 * i]);
                const auto c = std::find(ids.begin(), ids.end(), id);
                if (c == ids.end()) return std::nullopt;
                // A sequential scan holds every coefficient of its blocks, whatever its header says.
                layout->scan_work += progressive ? scan_work(blocks[c - ids.begin()], first, last)
                                                 : scan_work(blocks[c - ids.begin()], 0, 63);
            }
            at = skip_entropy_coded(bytes, at);
        }
    }
    if (!layout || layout->scans == 0) return std::nullopt;
    return layout;
}

// CMYK pixels turned into RGBA in place. The inks are taken as Adobe's programs store them, which
// almost every CMYK JPEG comes from: inverted, 255 meaning no ink.
void rgba_from_inks(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i + 3 < count; i += 4) {
        std::uint8_t* p = &pixels[i];
        const unsigned black = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * black + 127) / 255);
        p[3] = 255;
    }
}

// libjpeg reports errors by a long jump back into the function that armed it; as with libpng,
// those functions hold no objects with destructors, and the state lives in this record.
struct JpegStream {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    const KeepDecoding* keep_going = nullptr;
    int scans_seen = 0;
    std::uint64_t work_seen = 0;
    char message[JMSG_LENGTH_MAX + 64] = "";
    bool created = false;
    ~JpegStream() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

JpegStream& jpeg_stream_of(j_common_ptr info) {
    // The decompressor is the record's first member.
    return *reinterpret_cast<JpegStream*>(info);
}

[[noreturn]] void jpeg_failed(j_common_ptr info) {
    auto& stream = jpeg_stream_of(info);
    (*info->err->format_message)(info, stream.message);
    std::longjmp(stream.jump, 1);
}

// A warning is a failure too: a file cut short decodes "successfully" into a grey half.
void jpeg_message(j_common_ptr info, int level) {
    if (level < 0) jpeg_failed(info);
}

void jpeg_output_nothing(j_common_ptr) {}

// Ends the decode with a message of the board's own; nothing that needs destroying is made here.
[[noreturn]] void jpeg_stop(JpegStream& stream, const char* why) {
    std::snprintf(stream.message, sizeof stream.message, "%s", why);
    std::longjmp(stream.jump, 1);
}

constexpr char kTooMuchScanWork[] = "the picture's scans would take longer to decode than the limit allows";

// Called for each row of each scan as it is read, and for each row handed out: gives the decode
// up when asked to, and holds a picture whose scans the layout could not count to the limits.
void jpeg_progress(j_common_ptr info) {
    auto& stream = jpeg_stream_of(info);
    if (stream.keep_going && *stream.keep_going && !(*stream.keep_going)()) jpeg_stop(stream, kGivenUp);
    const auto& d = stream.info;
    if (d.input_scan_number <= stream.scans_seen) return;
    stream.scans_seen = d.input_scan_number;
    if (stream.scans_seen > kMaxJpegScans) {
        std::snprintf(stream.message, sizeof stream.message, "the picture has more than %d scans", kMaxJpegScans);
        std::longjmp(stream.jump, 1);
    }
    for (int i = 0; i < d.comps_in_scan; ++i) {
        const auto* c = d.cur_comp_info[i];
        const std::uint64_t blocks = std::uint64_t{c->width_in_blocks} * c->height_in_blocks;
        stream.work_seen += d.progressive_mode ? scan_work(blocks, d.Ss, d.Se) : scan_work(blocks, 0, 63);
    }
    if (stream.work_seen > kMaxJpegScanWork) jpeg_stop(stream, kTooMuchScanWork);
}

bool jpeg_begin(JpegStream& stream, std::string_view bytes) {
    stream.info.err = jpeg_std_error(&stream.errors);
    stream.errors.error_exit = jpeg_failed;
    stream.errors.emit_message = jpeg_message;
    stream.errors.output_message = jpeg_output_nothing;
    if (setjmp(stream.jump)) return false;
    jpeg_create_decompress(&stream.info);
    stream.created = true;
    stream.progress.progress_monitor = jpeg_progress;
    stream.info.progress = &stream.progress;
    jpeg_mem_src(&stream.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&stream.info, TRUE);
    return true;
}

// Reads every scan (all of them, for a picture of several) and readies the rows at the scale set.
bool jpeg_start(JpegStream& stream) {
    if (setjmp(stream.jump)) return false;
    jpeg_start_decompress(&stream.info);
    return true;
}

// Rows top down, each read into `row_for(y)` and then handed to `take(y)`.
template <typename RowFor, typename Take>
bool jpeg_read_rows(JpegStream& stream, RowFor& row_for, Take& take) {
    if (setjmp(stream.jump)) return false;
    while (stream.info.output_scanline < stream.info.output_height) {
        const JDIMENSION y = stream.info.output_scanline;
        JSAMPROW rows[1] = {row_for(y)};
        if (jpeg_read_scanlines(&stream.info, rows, 1) != 1) jpeg_stop(stream, "the file ends early");
        take(y);
    }
    return true;
}

Result<RgbaImage> decode_jpeg(std::string_view bytes, ImageFit fit, PixelMeter* meter, const KeepDecoding& keep_going) {
    JpegStream stream;
    stream.keep_going = &keep_going;
    auto failed = [&] { return decode_failure(std::string("JPEG: ") + stream.message); };
    if (!jpeg_begin(stream, bytes)) return failed();
    const std::uint64_t width = stream.info.image_width, height = stream.info.image_height;
    if (width == 0 || height == 0) return decode_failure("JPEG: the header holds no picture size (cut short?)");
    if (auto ok = check_size(width, height); !ok) return std::unexpected(ok.error());
    // What the scans will cost is known from their headers before any of them is decoded.
    if (const auto layout = jpeg_layout(bytes)) {
        if (layout->several_scans && layout->coefficient_bytes > kMaxJpegCoefficientBytes)
            return decode_failure(fmt::format(
                "JPEG: a picture of several scans at {} x {} pixels needs {} MiB to "
                "decode, more than the limit of {} MiB",
                width, height, (layout->coefficient_bytes + (1 << 20) - 1) >> 20, kMaxJpegCoefficientBytes >> 20));
        if (layout->scans > kMaxJpegScans)
            return decode_failure(
                fmt::format("JPEG: the picture has {} scans, more than the limit of {}", layout->scans, kMaxJpegScans));
        if (layout->scan_work > kMaxJpegScanWork) return decode_failure(std::string("JPEG: ") + kTooMuchScanWork);
    }

    // A picture larger than wanted is decoded at the smallest of the library's reduced scales
    // (eighths) that is still no smaller than the fitted size, then shrunk to it.
    const Size in{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    const auto size = fitted_size(in.width, in.height, fit);
    unsigned eighths = 8;
    while (size && eighths > 1) {
        const auto scaled = [&](std::uint64_t side) { return (side * (eighths - 1) + 7) / 8; };
        if (scaled(width) < size->width || scaled(height) < size->height) break;
        --eighths;
    }
    auto& info = stream.info;
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    if (!jpeg_start(stream)) return failed();
    const Size scaled{info.output_width, info.output_height};
    if (info.output_components != 4) return decode_failure("JPEG: the pixels are in a layout that cannot be read");

    if (!size || (scaled.width == size->width && scaled.height == size->height)) {
        RgbaImage out{scaled.width, scaled.height,
                      std::vector<std::uint8_t>(std::size_t{scaled.width} * scaled.height * 4)};
        const Counted out_counted(meter, out.pixels.size());
        auto row_for = [&](JDIMENSION y) { return &out.pixels[std::size_t{y} * scaled.width * 4]; };
        auto take = [&](JDIMENSION y) {
            if (inks) rgba_from_inks(row_for(y), std::size_t{scaled.width} * 4);
        };
        if (!jpeg_read_rows(stream, row_for, take)) return failed();
        return out;
    }
    std::vector<std::uint8_t> row(std::size_t{scaled.width} * 4);
    const Counted row_counted(meter, row.size());
    RowShrinker shrinker(scaled, *size, fit.scaling);
    const Counted out_counted(meter, shrinker.image().pixels.size());
    auto row_for = [&](JDIMENSION) { return row.data(); };
    auto take = [&](JDIMENSION) {
        if (inks) rgba_from_inks(row.data(), row.size());
        shrinker.add_row(row.data());
    };
    if (!jpeg_read_rows(stream, row_for, take)) return failed();
    return std::move(shrinker.image());
}

}  // namespace

void PixelMeter::add(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    current_ += bytes;
    peak_ = std::max(peak_, current_);
}

void PixelMeter::remove(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    current_ -= std::min(current_, bytes);
}

std::size_t PixelMeter::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::size_t PixelMeter::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::optional<ImageFormat> guess_image_format(std::string_view bytes) {
    for (const auto& s : kSignatures)
        if (matches(bytes, s)) return s.format;
    return std::nullopt;
}

std::string_view image_format_name(ImageFormat format) {
    return kFormatNames[static_cast<std::size_t>(format)];
}

Result<RgbaImage> decode_image(std::string_view bytes) {
    return decode_image_to_fit(bytes, {});
}

Result<RgbaImage> decode_image_to_fit(std::string_view bytes, ImageFit fit, PixelMeter* meter,
                                      const KeepDecoding& keep_going) {
    auto format = guess_image_format(bytes);
    if (!format) return decode_failure("not a known image format");
    switch (*format) {
        case ImageFormat::png: return decode_png(bytes, fit, meter, keep_going);
        case ImageFormat::jpeg: return decode_jpeg(bytes, fit, meter, keep_going);
        default: return decode_failure(fmt::format("{} images are not supported", image_format_name(*format)));
    }
}

std::optional<RgbaImage> shrink_to_fit(const RgbaImage& image, ImageFit fit) {
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) return std::nullopt;
    const auto size = fitted_size(image.width, image.height, fit);
    if (!size) return std::nullopt;
    RowShrinker shrinker({image.width, image.height}, *size, fit.scaling);
    for (std::uint32_t y = 0; y < image.height; ++y) shrinker.add_row(&image.pixels[std::size_t{y} * image.width * 4]);
    return std::move(shrinker.image());
}

Result<std::string> encode_png(const RgbaImage& image) {
    if (auto ok = check_size(image.width, image.height); !ok)
        return fail("failed to encode PNG: the picture has no pixels or is too large");
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return fail("failed to encode PNG: the pixel buffer does not match the picture's size");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return fail(fmt::format("failed to encode PNG: {}", png.message));
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return fail(fmt::format("failed to encode PNG: {}", png.message));
    out.resize(size);
    return out;
}

}  // namespace korvane::platform
