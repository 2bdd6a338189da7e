/*
 * Works out which parts of a frame differ from the one before. compare divides the framebuffer
 * into square tiles, hash_tiles folds into each tile the hashes of the triangles that may touch
 * it, and regions_from_dirty_tiles joins the tiles whose hashes changed into a few disjoint
 * rectangles. The tile hashes of each draw command are remembered, so an unchanged command is not
 * walked triangle by triangle again. backend_scissor and clip_rect_for convert between ImGui's
 * clip rectangles and pixels with the OpenGL backend's rounding. The texture versions are shared
 * by the whole process.
 */
#include "ui/gl/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace korvane::ui {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Folds both halves of the 128-bit product together, so the high bits count as well. The two
// inputs are combined with different constants, so swapping them generally gives another result.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a ^ kMultiplier) * (b ^ 0xBF58476D1CE4E5B9ull);
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The three copies cover all 20 bytes. If ImGui were built with another vertex layout, the
// assertion would stop the build instead of letting a field go unhashed.
std::uint64_t vertex_hash(const ImDrawVert& v) {
    static_assert(sizeof(ImDrawVert) == 20);
    std::uint64_t pos = 0, uv = 0;
    std::uint32_t col = 0;
    std::memcpy(&pos, &v.pos, 8);
    std::memcpy(&uv, &v.uv, 8);
    std::memcpy(&col, &v.col, 4);
    return mix(mix(pos, uv), col);
}

// Compares by bit pattern: 0.0 and -0.0 count as different, which costs at most a needless redraw.
std::uint64_t float_bits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Versions of texture contents by name; a name that was never written has version 0.
std::unordered_map<ImTextureID, std::uint64_t>& texture_versions() {
    static std::unordered_map<ImTextureID, std::uint64_t> versions;
    return versions;
}
// One counter serves all textures, so no version is given out twice, even when a deleted texture's
// name is used again. The first write gets 1, which keeps 0 for names never written.
std::uint64_t texture_writes = 0;

std::uint64_t texture_version(ImTextureID texture) {
    const auto& versions = texture_versions();
    if (versions.empty()) return 0;
    auto it = versions.find(texture);
    return it == versions.end() ? 0 : it->second;
}

// The limits are applied before the cast, because casting a float outside int's range is
// undefined. The negated comparisons send NaN to `low`. Between -1 and 101, 5.7 gives 5 and -3
// gives -1.
int floor_int(float v, int low, int high) {
    if (!(v > static_cast<float>(low))) return low;
    if (!(v < static_cast<float>(high))) return high;
    return static_cast<int>(std::floor(v));
}

int ceil_int(float v, int low, int high) {
    if (!(v > static_cast<float>(low))) return low;
    if (!(v < static_cast<float>(high))) return high;
    return static_cast<int>(std::ceil(v));
}

}  // namespace

// Rectangles that do not overlap give the default one, not one with its edges reversed.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (r.empty()) return {};
    return r;
}

// Rounds where a plain cast would truncate: 853.3333 points at a scale of 1.5 may come to
// 1279.9999 and still give 1280. A product that is NaN, not positive or at least 2^24 gives 0,
// which compare takes as no picture.
PixelSize framebuffer_size(const ImDrawData& data) {
    const auto pixels = [](float points, float scale) {
        const float v = points * scale;
        return v > 0 && v < static_cast<float>(1 << 24) ? static_cast<int>(std::lround(v)) : 0;
    };
    return {pixels(data.DisplaySize.x, data.FramebufferScale.x), pixels(data.DisplaySize.y, data.FramebufferScale.y)};
}

namespace {

// The least scale near `scale` whose product with `points`, as the backend computes it in
// floats, is at least `pixels` and so truncates to it.
float scale_reaching(float points, float scale, int pixels) {
    if (!(points > 0) || pixels <= 0) return scale;
    const auto target = static_cast<float>(pixels);
    // The given scale is kept when its product already truncates to `pixels`.
    if (points * scale >= target && points * scale < target + 0.5f) return scale;
    float s = target / points;
    // The quotient can be rounded down so that its product falls just short of the target. Each
    // step moves to the next larger float; the second argument only gives the direction.
    for (int i = 0; i < 8 && points * s < target; ++i) s = std::nextafter(s, 2 * s + 1);
    return s;
}

}  // namespace

// Where points times scale comes to 1279.9999, a cast gives 1279 although framebuffer_size says
// 1280; the scale returned here is raised until the product reaches 1280. Both conversions below
// use it, so they agree.
ImVec2 backend_scale(const ImDrawData& data) {
    const PixelSize size = framebuffer_size(data);
    return {scale_reaching(data.DisplaySize.x, data.FramebufferScale.x, size.width),
            scale_reaching(data.DisplaySize.y, data.FramebufferScale.y, size.height)};
}

PixelRect backend_scissor(const ImVec4& clip_rect, const ImDrawData& data, int fb_width, int fb_height) {
    // The same arithmetic as the OpenGL backend's, truncations included.
    const ImVec2 off = data.DisplayPos, scale = backend_scale(data);
    const ImVec2 min((clip_rect.x - off.x) * scale.x, (clip_rect.y - off.y) * scale.y);
    const ImVec2 max((clip_rect.z - off.x) * scale.x, (clip_rect.w - off.y) * scale.y);
    // Written with negations so that NaN also gives an empty rectangle.
    if (!(max.x > min.x) || !(max.y > min.y)) return {};
    constexpr float kLimit = 1 << 24;  // beyond this the backend's int casts would overflow
    if (!(std::fabs(min.x) < kLimit && std::fabs(max.x) < kLimit && std::fabs(min.y) < kLimit &&
          std::fabs(max.y) < kLimit))
        return {0, 0, fb_width, fb_height};
    const int x = static_cast<int>(min.x);
    const int w = static_cast<int>(max.x - min.x);
    // The height is truncated from the difference and not from the edges. With a framebuffer 100
    // high and a clip from 10.5 to 30.25, y is int(69.75) = 69 and h is int(19.75) = 19, which
    // makes rows 12 to 31 from the top.
    const int y = static_cast<int>(static_cast<float>(fb_height) - max.y);
    const int h = static_cast<int>(max.y - min.y);
    // The box is bottom-up in OpenGL.
    return intersect({x, fb_height - y - h, x + w, fb_height - y}, {0, 0, fb_width, fb_height});
}

// The inverse of backend_scissor. At scale 1, offset 0 and height 100, x 10 to 20 and y 10 to 30
// become (10.25, 9.5, 20.5, 29.75). The backend then gets x = 10, w = int(10.25) = 10, y =
// int(70.25) = 70 and h = int(20.25) = 20, which are the same pixels.
ImVec4 clip_rect_for(const PixelRect& r, const ImDrawData& data) {
    // Quarter-pixel margins keep the backend's truncations on the wanted side of each edge.
    const ImVec2 off = data.DisplayPos, scale = backend_scale(data);
    return {(static_cast<float>(r.x0) + 0.25f) / scale.x + off.x, (static_cast<float>(r.y0) - 0.5f) / scale.y + off.y,
            (static_cast<float>(r.x1) + 0.5f) / scale.x + off.x, (static_cast<float>(r.y1) - 0.25f) / scale.y + off.y};
}

// Must follow each change to a texture's contents. Frames that draw with the same name and the
// same geometry hash alike otherwise, and the old picture would stay on screen.
void note_texture_written(ImTextureID texture) {
    texture_versions()[texture] = ++texture_writes;
}

namespace {

// Raw bytes folded into `h`: equal inputs give equal hashes.
std::uint64_t bytes_hash(std::uint64_t h, const void* p, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (; n >= 8; n -= 8, bytes += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        h = mix(h, word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, n);
        // The tail has at most 7 bytes, so on a little-endian machine the top byte is free for its
        // length. This tells a tail from the same one with zero bytes added.
        h = mix(h, word ^ static_cast<std::uint64_t>(n) << 56);
    }
    return h;
}

constexpr std::uint64_t kFirstTouch = 0x632BE59BD9B4E019ull;

}  // namespace

// Expects compare to have set the framebuffer size, columns_ and rows_. It fills tiles_ for this
// frame and only ever sets has_callbacks, never clears it.
void FrameDamage::hash_tiles(const ImDrawData& data, const ImVec4& clear_colour, bool& has_callbacks) {
    const std::uint64_t seed = mix(mix(float_bits(clear_colour.x), float_bits(clear_colour.y)),
                                   mix(float_bits(clear_colour.z), float_bits(clear_colour.w)));
    // Each tile starts from the clear colour, so a new clear colour changes tiles that nothing is
    // drawn on as well.
    tiles_.assign(static_cast<std::size_t>(columns_) * rows_, seed);
    // scratch_ is all zero between commands, because each command clears the tiles it touched. It
    // needs filling only when the number of tiles changes.
    if (scratch_.size() != tiles_.size()) scratch_.assign(tiles_.size(), 0);
    triangles_hashed_ = 0;
    const float to_px_x = static_cast<float>(fb_width_) / data.DisplaySize.x;
    const float to_px_y = static_cast<float>(fb_height_) / data.DisplaySize.y;
    const ImVec2 origin = data.DisplayPos;
    // Where a command's triangles land depends on these too.
    const std::uint64_t placement =
        mix(mix(static_cast<std::uint64_t>(columns_) << 32 | static_cast<std::uint32_t>(rows_),
                float_bits(to_px_x) << 32 | float_bits(to_px_y)),
            float_bits(origin.x) << 32 | float_bits(origin.y));

    // Remembered commands are matched by this position. A command inserted early in the frame
    // shifts those after it, which are then hashed anew: this costs time but does not change the
    // hashes.
    std::size_t k = 0;  // the command's place in the frame
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        const auto vertex_count = static_cast<std::size_t>(list->VtxBuffer.Size);
        vertex_hashes_.resize(vertex_count);

        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // Resetting the render state paints nothing. What another callback paints cannot
                // be hashed, so compare then redraws the whole frame.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) has_callbacks = true;
                continue;
            }
            const PixelRect scissor = backend_scissor(cmd.ClipRect, data, fb_width_, fb_height_);
            if (scissor.empty() || cmd.ElemCount == 0) continue;
            const ImTextureID texture = cmd.GetTexID();
            // Stands for what applies to the command as a whole: the same triangles with another
            // texture, with new texture contents or under another scissor must hash differently.
            const std::uint64_t command =
                mix(mix(reinterpret_cast<std::uintptr_t>(texture), texture_version(texture)),
                    mix(static_cast<std::uint64_t>(scissor.x0) << 32 | static_cast<std::uint32_t>(scissor.x1),
                        static_cast<std::uint64_t>(scissor.y0) << 32 | static_cast<std::uint32_t>(scissor.y1)));
            const ImDrawIdx* idx = indices + cmd.IdxOffset;
            // The command's indices and the vertices they reach, byte for byte: the same bytes
            // give the same triangles, so the tiles take what they took last frame.
            unsigned int lo = ~0u, hi = 0;
            // Finds the span of vertices in use. Indices 4, 5 and 6 with a VtxOffset of 100 give
            // vertices 104 to 106. ElemCount is not zero here, so lo and hi are both set.
            for (unsigned int t = 0; t < cmd.ElemCount; ++t) {
                lo = std::min<unsigned int>(lo, idx[t]);
                hi = std::max<unsigned int>(hi, idx[t]);
            }
            const std::size_t first = cmd.VtxOffset + lo;
            // With no vertices the subtraction wraps to the largest value; the tests against
            // vertex_count below keep anything from being read then.
            const std::size_t last = std::min<std::size_t>(cmd.VtxOffset + hi, vertex_count - 1);
            std::uint64_t key = mix(mix(command, placement), cmd.ElemCount);
            key = bytes_hash(key, idx, cmd.ElemCount * sizeof(ImDrawIdx));
            if (vertex_count > 0 && first <= last)
                key = bytes_hash(key, vertices + first, (last - first + 1) * sizeof(ImDrawVert));
            if (k < commands_.size() && commands_[k].key == key) {
                // Folds in the remembered hashes just as the loop over touched_ does below, so a
                // tile ends with the same value whichever way its command was handled.
                for (const auto& [tile, h] : commands_[k].tiles) tiles_[tile] = (tiles_[tile] ^ h) * kMultiplier;
                ++k;
                continue;
            }
            if (k >= commands_.size()) commands_.resize(k + 1);
            CommandTiles& memo = commands_[k++];
            memo.key = key;
            memo.tiles.clear();
            touched_.clear();
            // Only this command's span is hashed. Entries outside it may be stale, but no index of
            // the command reaches them.
            for (std::size_t i = first; i <= last && i < vertex_count; ++i)
                vertex_hashes_[i] = vertex_hash(vertices[i]);

            for (unsigned int t = 0; t + 2 < cmd.ElemCount; t += 3) {
                const std::size_t a = cmd.VtxOffset + idx[t], b = cmd.VtxOffset + idx[t + 1],
                                  c = cmd.VtxOffset + idx[t + 2];
                if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
                ++triangles_hashed_;
                const ImVec2 pa = vertices[a].pos, pb = vertices[b].pos, pc = vertices[c].pos;
                // The triangle's pixels, a pixel wider on each side for rounding, within its scissor.
                const float min_x = (std::min({pa.x, pb.x, pc.x}) - origin.x) * to_px_x;
                const float max_x = (std::max({pa.x, pb.x, pc.x}) - origin.x) * to_px_x;
                const float min_y = (std::min({pa.y, pb.y, pc.y}) - origin.y) * to_px_y;
                const float max_y = (std::max({pa.y, pb.y, pc.y}) - origin.y) * to_px_y;
                // A bound that is NaN leaves the box at the whole scissor, so that too many tiles
                // take the triangle and not too few.
                PixelRect box = scissor;
                if (min_x <= max_x && min_y <= max_y)  // not NaN
                    box = intersect(scissor,
                                    {floor_int(min_x, -1, fb_width_ + 1) - 1, floor_int(min_y, -1, fb_height_ + 1) - 1,
                                     ceil_int(max_x, -1, fb_width_ + 1) + 1, ceil_int(max_y, -1, fb_height_ + 1) + 1});
                if (box.empty()) continue;
                const std::uint64_t h = mix(command, mix(vertex_hashes_[a], mix(vertex_hashes_[b], vertex_hashes_[c])));
                // x1 and y1 are exclusive, hence the - 1. If kTile were 64, a box from 60 to 130
                // would cover tiles 60 / 64 = 0 to 129 / 64 = 2.
                const int tx1 = (box.x1 - 1) / kTile, ty1 = (box.y1 - 1) / kTile;
                for (int ty = box.y0 / kTile; ty <= ty1; ++ty) {
                    const std::size_t row = static_cast<std::size_t>(ty) * columns_;
                    for (int tx = box.x0 / kTile; tx <= tx1; ++tx) {
                        std::uint64_t& v = scratch_[row + tx];
                        if (v == 0) {
                            touched_.push_back(static_cast<std::uint32_t>(row + tx));
                            v = kFirstTouch;
                        }
                        // The multiplication after each XOR makes the order count: overlapping
                        // triangles drawn in another order can give another picture, which XOR
                        // alone would miss.
                        v = (v ^ h) * kMultiplier;
                    }
                }
            }
            // Each tile takes the command's hash there once, in the commands' order.
            memo.tiles.reserve(touched_.size());
            for (std::uint32_t tile : touched_) {
                memo.tiles.emplace_back(tile, scratch_[tile]);
                tiles_[tile] = (tiles_[tile] ^ scratch_[tile]) * kMultiplier;
                // Back to zero, which marks the tile as untouched for the next command.
                scratch_[tile] = 0;
            }
        }
    }
    // Forgets commands left over from a longer frame.
    commands_.resize(k);
}

// Compares tiles_ with previous_, which must be of the same size; compare makes sure of that by
// taking the full redraw otherwise.
void FrameDamage::regions_from_dirty_tiles() {
    regions_.clear();
    // Runs of changed tiles in each row; a run continues the region above it when it spans the
    // same columns, so regions stay disjoint.
    std::vector<std::size_t> open;  // regions ending at the previous row
    for (int ty = 0; ty < rows_; ++ty) {
        // Holds indices and not pointers, because adding a region can move the vector's storage.
        std::vector<std::size_t> now_open;
        for (int tx = 0; tx < columns_;) {
            const std::size_t i = static_cast<std::size_t>(ty) * columns_ + tx;
            if (tiles_[i] == previous_[i]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < columns_ && tiles_[static_cast<std::size_t>(ty) * columns_ + end] !=
                                         previous_[static_cast<std::size_t>(ty) * columns_ + end])
                ++end;
            // The last column and row of tiles may reach past the framebuffer, so the run is cut
            // to its size: with a tile of 64 and a width of 100, a run over two tiles ends at 100
            // and not 128.
            const PixelRect run{tx * kTile, ty * kTile, std::min(end * kTile, fb_width_),
                                std::min((ty + 1) * kTile, fb_height_)};
            bool joined = false;
            for (std::size_t r : open)
                if (regions_[r].x0 == run.x0 && regions_[r].x1 == run.x1) {
                    regions_[r].y1 = run.y1;
                    now_open.push_back(r);
                    joined = true;
                    break;
                }
            if (!joined) {
                now_open.push_back(regions_.size());
                regions_.push_back(run);
            }
            tx = end;
        }
        open = std::move(now_open);
    }
    // Too many regions cost more in draw calls than they save in pixels: the pair whose union
    // adds the least area is merged, with every region the union then overlaps.
    while (regions_.size() > kMaxRegions) {
        std::size_t best_a = 0, best_b = 1;
        // The regions are disjoint, so a real cost is never negative and -1 can mean that no pair
        // was looked at yet. Two 10 by 10 regions side by side with a gap of 10 have a union of
        // 300 and so cost 100.
        long long best_cost = -1;
        for (std::size_t a = 0; a < regions_.size(); ++a)
            for (std::size_t b = a + 1; b < regions_.size(); ++b) {
                const PixelRect& ra = regions_[a];
                const PixelRect& rb = regions_[b];
                const PixelRect u{std::min(ra.x0, rb.x0), std::min(ra.y0, rb.y0), std::max(ra.x1, rb.x1),
                                  std::max(ra.y1, rb.y1)};
                const long long cost = u.area() - ra.area() - rb.area();
                if (best_cost < 0 || cost < best_cost) {
                    best_cost = cost;
                    best_a = a;
                    best_b = b;
                }
            }
        PixelRect u{
            std::min(regions_[best_a].x0, regions_[best_b].x0), std::min(regions_[best_a].y0, regions_[best_b].y0),
            std::max(regions_[best_a].x1, regions_[best_b].x1), std::max(regions_[best_a].y1, regions_[best_b].y1)};
        // best_b is always the larger index and goes first; erasing best_a first would shift it.
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(best_b));
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(best_a));
        // Each time the union grows it may reach a region already passed over, so the search
        // starts again until nothing overlaps. This keeps the regions disjoint, so no pixel is
        // painted twice.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < regions_.size(); ++i)
                if (!intersect(u, regions_[i]).empty()) {
                    u = {std::min(u.x0, regions_[i].x0), std::min(u.y0, regions_[i].y0), std::max(u.x1, regions_[i].x1),
                         std::max(u.y1, regions_[i].y1)};
                    regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
                    grew = true;
                    break;
                }
        }
        regions_.push_back(u);
    }
}

// The result refers to regions_ and holds until the next call. It is empty when nothing changed or
// the size is empty. Each call makes its frame the basis of the next comparison, so the caller has
// to paint what it returns.
const std::vector<PixelRect>& FrameDamage::compare(const ImDrawData& data, const FrameFacts& facts) {
    const auto [width, height] = framebuffer_size(data);
    regions_.clear();
    full_ = false;
    if (width <= 0 || height <= 0) {
        // Forgetting the size makes the next frame with a real one a full redraw.
        fb_width_ = fb_height_ = 0;
        previous_.clear();
        return regions_;
    }
    bool full = facts.force_full || facts.fonts_rebuilt || width != fb_width_ || height != fb_height_ || !last_full_ ||
                facts.now - *last_full_ >= kFullRedrawPeriod;
    if (!std::equal(
            facts.style_colours.begin(), facts.style_colours.end(), style_colours_.begin(), style_colours_.end(),
            [](const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; })) {
        style_colours_.assign(facts.style_colours.begin(), facts.style_colours.end());
        full = true;
    }
    fb_width_ = width;
    fb_height_ = height;
    // Rounded up, so that a partly filled tile at the right or bottom edge is counted.
    columns_ = (width + kTile - 1) / kTile;
    rows_ = (height + kTile - 1) / kTile;

    bool has_callbacks = false;
    // Runs even when a full redraw is already certain, because the next frame needs these hashes
    // to compare with.
    hash_tiles(data, facts.clear_colour, has_callbacks);
    if (has_callbacks || previous_.size() != tiles_.size()) full = true;
    if (full) {
        regions_.push_back({0, 0, width, height});
        full_ = true;
        // A full redraw for whatever reason starts the period anew.
        last_full_ = facts.now;
    } else {
        regions_from_dirty_tiles();
    }
    // This frame's hashes become the basis of the next comparison, and the old vector's memory is
    // reused for the next frame's.
    std::swap(tiles_, previous_);
    return regions_;
}

}  // namespace korvane::ui
