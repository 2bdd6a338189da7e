#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <atomic>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "support/headless_imgui.h"
#include "text/visual.h"
#include "ui/headless.h"
#include "ui/measure.h"
#include "ui/rich_html.h"
#include "ui/theme.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

using ::testing::StartsWith;

// One atlas for the whole suite: building it is the slow part.
class TextLayoutTest : public test_support::HeadlessImGuiTest<> {
protected:
    static void frame(const std::function<void(Rect)>& draw) { headless_->frame(draw); }
};

TEST_F(TextLayoutTest, EveryFamilyHasTheBoardsGlyphsAtTheSizesDrawn) {
    const char32_t wanted[] = {U'א', U'ת', U'ש', U'\u05B0', U'\uFB2A', U'A',      U'z',      U'0', U'9', U'°',     U'×',
                               U'•', U'…', U'‒', U'\u2600', U'\u2601', U'\u2614', U'\uFFFD', U'₪', U'é', U'\u2212'};
    std::string text;
    for (char32_t c : wanted) append_utf8(text, c);
    const float sizes[] = {13, 18.4f, 24, 61};
    const auto draw = [&](Rect) {
        for (auto family : {FontFamily::proportional, FontFamily::monospace, FontFamily::bold})
            for (float size : sizes) label({{0, 0}, {1000, 100}}, text, {.font = {family, size}});
    };
    frame(draw);
    frame(draw);
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    EXPECT_LE(atlas.TexWidth, 4096);
    for (auto family : {FontFamily::proportional, FontFamily::monospace, FontFamily::bold})
        for (float size : sizes) {
            ImFont* f = toolkit().fonts.font({family, size});
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->FontSize, std::round(size));
            for (char32_t c : wanted)
                EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << std::hex << static_cast<unsigned>(c) << " family " << static_cast<int>(family) << " size "
                    << size;
            EXPECT_EQ(f->FindGlyph(0x200F)->AdvanceX, 0) << "a right-to-left mark takes no room";
        }
}

// Rounded down, so that a face drawn at its own pixels is never wider than the text measured.
TEST_F(TextLayoutTest, FacesAreBakedInWholePixelsAtTheSizesDrawnFromTheNextFrame) {
    struct Case {
        float size;
        float baked;
    } cases[] = {{14, 14}, {14.4f, 14}, {14.6f, 14}, {14.999f, 15}, {33, 33}, {2, 4}, {500, 256}};
    for (const auto& c : cases) {
        const FontRef font{FontFamily::bold, c.size};
        float measured_first = 0;
        frame([&](Rect) {
            measured_first = text_width_in_font("a-b \u221215 x_y", font);
            label({{0, 0}, {900, 300}}, "a-b", {.font = font});
        });
        frame([&](Rect) {
            label({{0, 0}, {900, 300}}, "a-b", {.font = font});
            EXPECT_EQ(toolkit().fonts.font(font)->FontSize, c.baked) << c.size;
            EXPECT_EQ(text_width_in_font("a-b \u221215 x_y", font), measured_first)
                << c.size << ": measured from the first frame as the baked face measures";
        });
    }
    // Sizes that are only measured, as a fit that tries sizes does, stay out of the atlas.
    frame([&](Rect) { text_width_in_font("tried", {FontFamily::monospace, 37}); });
    frame([&](Rect) {});
    EXPECT_THAT(toolkit().fonts.baked_pixel_sizes(FontFamily::monospace), ::testing::Not(::testing::Contains(37)));
}

TEST(FontSizes, ASizeNotDrawnForAMinuteLeavesTheAtlasAtTheNextRebuild) {
    HeadlessContext headless;
    const auto draw = [](float size) {
        return [size](Rect) { label({{0, 0}, {500, 100}}, "שלום", {.font = {FontFamily::proportional, size}}); };
    };
    headless.frame(draw(20));
    headless.frame(draw(20));
    EXPECT_THAT(toolkit().fonts.baked_pixel_sizes(FontFamily::proportional), ElementsAre(13, 20));
    for (int i = 0; i < 3600; ++i) headless.frame(draw(30));
    EXPECT_THAT(toolkit().fonts.baked_pixel_sizes(FontFamily::proportional), ElementsAre(13, 20, 30))
        << "kept for a minute of frames";
    headless.frame(draw(31));
    headless.frame(draw(31));
    EXPECT_THAT(toolkit().fonts.baked_pixel_sizes(FontFamily::proportional), ElementsAre(13, 30, 31));
}

// True when one of the family's fonts has a glyph for `c`.
bool family_has(FontFamily family, char32_t c) {
    const FontDefinitions& defs = toolkit().fonts.definitions();
    for (const std::string& name : defs.family(family)) {
        const FontData* data = defs.find(name);
        if (data == nullptr || !data->bytes || data->bytes->empty()) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data->bytes->data());
        stbtt_fontinfo info;
        if (stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)) != 0 &&
            stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0)
            return true;
    }
    return false;
}

// A board runs for months with daily texts that change: characters that are no longer drawn make
// room for new ones. Over 25 simulated days, each drawing 400 characters never drawn before
// (10,000 in all, far beyond what the atlas holds at once), every character a font has is drawn
// with its own glyph.
TEST(FontCharacters, CharactersNoLongerDrawnMakeRoomForNewOnes) {
    HeadlessContext headless;
    std::vector<char32_t> all;
    for (char32_t c = 0x0180; all.size() < 10'000; ++c) {
        const bool skipped = (c >= 0x0590 && c <= 0x05FF) || (c >= 0x2000 && c <= 0x206F) || c == 0x20AA ||
                             c == 0x20AC || (c >= 0xD800 && c <= 0xF8FF) || (c >= 0xFB1D && c <= 0xFB4F) ||
                             c == 0x061C || c == 0x180E || c == 0xFEFF;
        if (!skipped) all.push_back(c);
    }
    const FontRef font{FontFamily::proportional, 16};
    // Drawn all the while: a label and a history page, whose characters must stay.
    const std::string steady = "\uFB01\uFB02", page = "<p><b>\uFB03</b> \uFB04</p>";
    const ThemePalette p = palette(config::ThemePreset::classic_dark);
    RichHtmlCache history;
    AutoScrollState history_scroll;
    const auto draw_steady = [&] {
        label({{0, 200}, {400, 300}}, steady, {.font = font});
        auto_scrolling_rich_html_cached({{0, 300}, {400, 400}}, "history", p, page, history, history_scroll, 16, 0, 1);
    };
    std::size_t drawable = 0;
    for (std::size_t day = 0; day < 25; ++day) {
        std::string text;
        for (std::size_t i = day * 400; i < (day + 1) * 400; ++i) append_utf8(text, all[i]);
        // The day's text for a few frames: laid out, then baked between frames.
        for (int f = 0; f < 3; ++f)
            headless.frame([&](Rect) {
                label({{0, 0}, {1280, 100}}, text, {.font = font});
                draw_steady();
            });
        ImFont* face = toolkit().fonts.font(font);
        std::size_t missing = 0;
        for (std::size_t i = day * 400; i < (day + 1) * 400; ++i) {
            if (!family_has(font.family, all[i])) continue;
            ++drawable;
            if (face->FindGlyphNoFallback(static_cast<ImWchar>(all[i])) == nullptr) ++missing;
        }
        EXPECT_EQ(missing, 0u) << "day " << day;
        // The rest of the day (a minute of frames and more) draws other things.
        for (int f = 0; f < 3700; ++f) headless.frame([&](Rect) { draw_steady(); });
    }
    EXPECT_GT(drawable, 4000u) << "more characters than the atlas holds at once";
    ImFont* face = toolkit().fonts.font(font);
    for (char32_t c : {U'\uFB01', U'\uFB02', U'\uFB03', U'\uFB04'}) {
        ASSERT_TRUE(family_has(font.family, c));
        EXPECT_NE(face->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
            << "U+" << std::hex << static_cast<unsigned>(c) << " of a text drawn all the while";
    }
}

// ImGui counts frames in an int that wraps after about 417 days at 60 frames a second. Characters
// not drawn for a minute still make room for new ones across the wrap: compared by ImGui's count,
// the frame numbers after it were all "before" the time at which the next room was due.
TEST(FontCharacters, CharactersMakeRoomAcrossTheToolkitsFrameCountWrap) {
    HeadlessContext headless;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.FrameCount = g.FrameCountEnded = g.FrameCountRendered = INT_MAX - 5000;
    const FontRef font{FontFamily::proportional, 16};
    // Characters the family draws, beyond the base ranges.
    std::vector<char32_t> all;
    for (char32_t c = 0x0180; all.size() < 3000 && c < 0xFFFF; ++c) {
        const bool skipped = (c >= 0x0590 && c <= 0x05FF) || (c >= 0x2000 && c <= 0x206F) || c == 0x20AA ||
                             c == 0x20AC || (c >= 0xD800 && c <= 0xF8FF) || (c >= 0xFB1D && c <= 0xFB4F) ||
                             c == 0x061C || c == 0x180E || c == 0xFEFF;
        if (!skipped && family_has(font.family, c)) all.push_back(c);
    }
    ASSERT_EQ(all.size(), 3000u);
    const auto text_of = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) append_utf8(text, all[i]);
        return text;
    };
    // More new characters than the atlas takes at once: the rest wait for room.
    const std::string first = text_of(0, 2600);
    for (int f = 0; f < 3; ++f) headless.frame([&](Rect) { label({{0, 0}, {1280, 100}}, first, {.font = font}); });
    // Other things for over a minute of frames, across the wrap.
    for (int f = 0; f < 5200; ++f)
        headless.frame([&](Rect) { label({{0, 200}, {400, 300}}, "steady", {.font = font}); });
    ASSERT_LT(ImGui::GetFrameCount(), 0) << "past the wrap";
    const std::string later = text_of(2600, 3000);
    for (int f = 0; f < 3; ++f) headless.frame([&](Rect) { label({{0, 0}, {1280, 100}}, later, {.font = font}); });
    ImFont* face = toolkit().fonts.font(font);
    std::size_t missing = 0;
    for (std::size_t i = 2600; i < 3000; ++i)
        if (face->FindGlyphNoFallback(static_cast<ImWchar>(all[i])) == nullptr) ++missing;
    EXPECT_EQ(missing, 0u);
}

// A size only tried gets a face of its own for measuring; built with every baked range it cost
// about 10 ms, and a fit that tries eight sizes held its frame for 80.
TEST(FontSizes, AFaceForMeasuringHoldsTheCharactersMeasuredNotEveryBakedRange) {
    HeadlessContext headless;
    const FontRef tried{FontFamily::monospace, 37};
    headless.frame([&](Rect) {
        const float width = text_width_in_font("Shalom \u05e9\u05dc\u05d5\u05dd", tried);
        const ImFont* face = toolkit().fonts.measuring_font(tried);
        EXPECT_LT(face->Glyphs.Size, 200);
        EXPECT_NE(face->FindGlyphNoFallback(U'\u05e9'), nullptr);
        EXPECT_EQ(face->FallbackChar, 0xFFFD) << "a character no font has measures as the baked face draws it";
        // A character first measured now is in the face that measures it.
        EXPECT_GT(text_width_in_font("\u00e9\u00e9\u00e9\u00e9", tried), 0);
        EXPECT_NE(toolkit().fonts.measuring_font(tried)->FindGlyphNoFallback(U'\u00e9'), nullptr);
        EXPECT_GT(width, 0);
    });
}

// A character first measured is added to the faces built for measuring, which were all built
// again (3 to 6 of them, a few ms each, in the frame after a text with a new letter arrived). The
// face it makes measures as one built with that character from the start.
TEST(FontSizes, ANewCharacterIsAddedToTheFacesBuiltForMeasuring) {
    const FontRef tried{FontFamily::proportional, 37};
    const std::string added = "\u05e9\u05dc\u05d5\u05dd \u00e9 \u20aa \u2026 \u4e2d";
    struct Metrics {
        float x0, y0, x1, y1, advance;
        bool operator==(const Metrics&) const = default;
    };
    const auto metrics = [&](const ImFont& face) {
        std::vector<std::optional<Metrics>> all;
        for (std::size_t pos = 0; pos < added.size();) {
            const char32_t c = decode_utf8(added, pos);
            const ImFontGlyph* g = face.FindGlyphNoFallback(static_cast<ImWchar>(c));
            all.push_back(g ? std::optional(Metrics{g->X0, g->Y0, g->X1, g->Y1, g->AdvanceX}) : std::nullopt);
        }
        all.push_back(Metrics{0, 0, 0, 0, face.FallbackAdvanceX});
        return all;
    };
    std::vector<std::optional<Metrics>> grown, fresh;
    float grown_width = 0, fresh_width = 0;
    {
        HeadlessContext headless;
        headless.frame([&](Rect) {
            EXPECT_GT(text_width_in_font("Shalom", tried), 0);
            const auto built = toolkit().fonts.measuring_faces_built();
            grown_width = text_width_in_font("Shalom " + added, tried);
            EXPECT_EQ(toolkit().fonts.measuring_faces_built(), built) << "the face was built again";
            grown = metrics(*toolkit().fonts.measuring_font(tried));
        });
    }
    HeadlessContext headless;
    headless.frame([&](Rect) {
        fresh_width = text_width_in_font("Shalom " + added, tried);
        fresh = metrics(*toolkit().fonts.measuring_font(tried));
    });
    EXPECT_EQ(grown_width, fresh_width);
    EXPECT_TRUE(grown == fresh);
    ASSERT_TRUE(fresh[0].has_value()) << "the font has the Hebrew letters";
}

// A face built for measuring reads only the advances, without drawing a glyph (each face ImGui
// built took 4 ms and more, and a new look tried six sizes at once); each character measures as
// it does in the face baked at that size, in every family.
TEST(FontSizes, AFaceForMeasuringHasTheAdvancesOfTheFaceBakedAtItsSize) {
    HeadlessContext headless;
    std::vector<std::string> characters;
    const auto add = [&](char32_t c) {
        std::string one;
        append_utf8(one, c);
        characters.push_back(one);
    };
    for (char32_t c = 0x20; c <= 0x7E; ++c) add(c);
    for (char32_t c = 0x05B0; c <= 0x05EA; ++c) add(c);
    for (char32_t c : {U'\u2026', U'\u20aa', U'\u00b0', U'\u00d7', U'\u2022', U'\u2212', U'\u2012', U'\u2600',
                       U'\ufffd', U'\u00e9', U'\u4e2d', U'\ufb2a'})
        add(c);
    std::vector<FontRef> fonts;
    for (auto family : {FontFamily::proportional, FontFamily::monospace, FontFamily::bold})
        for (float size : {11.0f, 17.0f, 23.0f, 37.0f, 46.0f, 64.0f}) fonts.push_back({family, size});
    const auto widths = [&] {
        std::vector<float> all;
        for (const FontRef& font : fonts)
            for (const std::string& c : characters) all.push_back(text_width_in_font(c, font));
        return all;
    };
    std::vector<float> measured;
    headless.frame([&](Rect) {
        measured = widths();
        for (const FontRef& font : fonts) label({{0, 0}, {900, 100}}, "x", {.font = font});
    });
    headless.frame([&](Rect) {
        for (const FontRef& font : fonts) ASSERT_EQ(toolkit().fonts.font(font)->FontSize, font.size) << "baked";
        const std::vector<float> baked = widths();
        ASSERT_EQ(baked.size(), measured.size());
        for (std::size_t i = 0; i < baked.size(); ++i) {
            const FontRef& font = fonts[i / characters.size()];
            std::size_t pos = 0;
            EXPECT_EQ(measured[i], baked[i])
                << "U+" << std::hex << static_cast<unsigned>(decode_utf8(characters[i % characters.size()], pos))
                << std::dec << " family " << static_cast<int>(font.family) << " size " << font.size;
        }
    });
}

// A rebuild that only adds sizes leaves the faces built for measuring as they are: they were
// dropped at every rebuild, and the frame after one built them all again, a few ms each.
TEST(FontSizes, ARebuildForNewSizesKeepsTheFacesBuiltForMeasuring) {
    HeadlessContext headless;
    const FontRef tried{FontFamily::monospace, 37};
    const ImFont* measuring = nullptr;
    float bold_width = 0;
    headless.frame([&](Rect) {
        bold_width = text_width_in_font("Shalom", {FontFamily::bold, 37});
        EXPECT_NE(text_width_in_font("Shalom", tried), bold_width);
        measuring = toolkit().fonts.measuring_font(tried);
    });
    const auto generation = toolkit().fonts.generation();
    headless.frame([&](Rect) { label({{0, 0}, {500, 100}}, "new size", {.font = {FontFamily::bold, 43}}); });
    headless.frame([&](Rect) {
        ASSERT_NE(toolkit().fonts.generation(), generation) << "the new size is baked";
        EXPECT_EQ(toolkit().fonts.measuring_font(tried), measuring);
    });
    // Other fonts are measured afresh.
    FontDefinitions defs = toolkit().fonts.definitions();
    std::swap(defs.family(FontFamily::monospace), defs.family(FontFamily::bold));
    toolkit().fonts.request(defs);
    headless.frame([](Rect) {});
    headless.frame([&](Rect) { EXPECT_EQ(text_width_in_font("Shalom", tried), bold_width); });
}

// At display scale 2 a text of N points is drawn from the glyphs baked at 2N pixels (the very
// glyphs a scale-1 screen gets at 2N points), and is laid out in points as at scale 1: the board
// and ImGui's own widgets keep their layout and get twice the pixels.
TEST(FontSizes, AtDisplayScaleTwoGlyphsAreBakedAtTwiceThePointsAndLaidOutInPoints) {
    HeadlessContext headless;
    const std::string_view text = "Ha-b \u221215 ש";
    const float sizes[] = {10, 14, 20.5f, 40};
    struct Seen {
        float face_pixels, face_points, glyph_height, glyph_advance, width, height, widget_size;
    };
    auto look = [&](float display_scale, float size) {
        ImGui::GetIO().DisplayFramebufferScale = {display_scale, display_scale};
        const FontRef ref{FontFamily::proportional, size};
        Seen seen{};
        // The first frames take the scale and ask for the size; the last draws from its face.
        for (int f = 0; f < 3; ++f)
            headless.frame([&](Rect) {
                label({{0, 0}, {900, 300}}, text, {.font = ref});
                ImFont* face = toolkit().fonts.font(ref);
                const ImFontGlyph* h = face->FindGlyphNoFallback('H');
                ASSERT_NE(h, nullptr);
                const auto layout = layout_text(text, ref);
                seen = {face->FontSize, face->FontSize * face->Scale, h->Y1 - h->Y0, h->AdvanceX, layout->size.x,
                        layout->size.y, ImGui::GetFontSize()};
            });
        return seen;
    };
    for (float size : sizes) {
        const Seen twice = look(2, size);
        const Seen doubled = look(1, 2 * size);
        EXPECT_EQ(twice.face_pixels, std::round(2 * size)) << size;
        EXPECT_FLOAT_EQ(twice.face_points, twice.face_pixels / 2) << size;
        EXPECT_EQ(twice.glyph_height, doubled.glyph_height) << size << ": the glyph is 2N pixels tall";
        EXPECT_EQ(twice.glyph_advance, doubled.glyph_advance) << size;
        EXPECT_FLOAT_EQ(twice.width, doubled.width / 2) << size << ": laid out in points";
        EXPECT_FLOAT_EQ(twice.height, size) << size;
        EXPECT_FLOAT_EQ(twice.widget_size, kDefaultFontSize) << "ImGui's widgets in points";
    }
}

TEST_F(TextLayoutTest, WrapsInLogicalOrderThenReordersEachRow) {
    const std::string words = "אחת שתיים שלוש ארבע חמש שש";
    frame([&](Rect) {
        const FontRef font{FontFamily::proportional, 20};
        const float row = text_width_at_size("אחת שתיים", 20) + 4;
        auto layout = layout_text(words, font, TextOrder::logical, row);
        ASSERT_GE(layout->rows.size(), 3u);
        EXPECT_EQ(layout->rows[0].text, text::visual("אחת שתיים"));
        std::string rebuilt;
        for (const auto& r : layout->rows) rebuilt += (rebuilt.empty() ? "" : " ") + text::visual(r.text);
        EXPECT_EQ(rebuilt, words) << "rows read top to bottom in the text's own order";
        for (const auto& r : layout->rows) EXPECT_LE(r.width, row);
        EXPECT_EQ(layout->size.y, 20.0f * layout->rows.size());
    });
}

// Paragraphs of both directions wrapped into rows: the direction is found once on the whole
// paragraph, every row is put in display order with it, and the rows of a right-to-left
// paragraph end at the area's right edge while the others start at its left edge.
TEST_F(TextLayoutTest, WrappedRowsKeepTheirParagraphsDirectionAndSide) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // logical rows, joined by one space into the paragraph
        bool right_to_left;
        std::vector<std::string> display;
    };
    const Case cases[] = {
        {"hebrew with english inside",
         {"נפתח בית המדרש הגדול מאוד", "(The Great Beis Midrash) בעיר."},
         true,
         {"דואמ לודגה שרדמה תיב חתפנ", ".ריעב (The Great Beis Midrash)"}},
        {"english with hebrew inside",
         {"The lesson of the day is about", "שמירת הלשון and kind speech"},
         false,
         {"The lesson of the day is about", "ןושלה תרימש and kind speech"}},
        {"numbers",
         {"The first school was founded in", "1781 נפתח בית הספר"},
         false,
         {"The first school was founded in", "1781 רפסה תיב חתפנ"}},
        {"brackets",
         {"בשנת ה'תקמ\"א נפתח בית הספר", "[Talmud Torah] (1781) בעיר"},
         true,
         {"רפסה תיב חתפנ א\"מקת'ה תנשב", "ריעב (1781) [Talmud Torah]"}},
    };
    const FontRef font{FontFamily::proportional, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame([&](Rect) {
            std::string paragraph;
            float width = 0;
            for (const auto& row : c.rows) {
                paragraph += (paragraph.empty() ? "" : " ") + row;
                width = std::max(width, text_width_at_size(row, 20));
            }
            width += 1;
            auto layout = layout_text(paragraph, font, TextOrder::logical, width);
            ASSERT_EQ(layout->rows.size(), c.display.size());
            const Rect area{{100, 0}, {100 + width + 50, 200}};
            for (std::size_t i = 0; i < c.display.size(); ++i) {
                EXPECT_EQ(layout->rows[i].text, c.display[i]) << "row " << i;
                EXPECT_EQ(layout->rows[i].right_to_left, c.right_to_left) << "row " << i;
            }
            const Rect painted = paint_layout(*layout, area.min, area.width(), kWhite, HAlign::start);
            if (c.right_to_left) {
                EXPECT_FLOAT_EQ(painted.max.x, area.max.x);
                EXPECT_GT(painted.min.x, area.min.x);
            } else {
                EXPECT_FLOAT_EQ(painted.min.x, area.min.x);
                EXPECT_LT(painted.max.x, area.max.x);
            }
        });
    }
}

// A cut row ends with "…" where its paragraph ends: on the left for a right-to-left paragraph
// (even one that begins with an English word), on the right for the others.
TEST_F(TextLayoutTest, ACutRowEndsWhereItsParagraphEnds) {
    frame([&](Rect) {
        TextStyle style{{FontFamily::proportional, 20}};
        style.overflow = Overflow::elide;
        const Rect area{{0, 0}, {text_width_at_size("Shacharis and", 20), 30}};
        const std::pair<std::string, bool> cases[] = {
            {"שידור חי מהכותל המערבי: Kotel live from Jerusalem", true},
            {"Live from the Kotel: שידור חי", false},
        };
        for (const auto& [text, cut_left] : cases) {
            auto cut = layout_text_cut(text, style.font, TextOrder::logical, area.width());
            ASSERT_EQ(cut->rows.size(), 1u);
            EXPECT_LE(cut->rows[0].width, area.width());
            if (cut_left) {
                EXPECT_THAT(cut->rows[0].text, StartsWith("…")) << text;
            } else {
                EXPECT_THAT(cut->rows[0].text, EndsWith("…")) << text;
            }
            EXPECT_LE(label(area, text, style).width(), area.width());
        }
    });
}

TEST_F(TextLayoutTest, BreaksOnlyBetweenWords) {
    frame([&](Rect) {
        const FontRef font{FontFamily::proportional, 20};
        // A row just too narrow for both words: the abbreviation must move whole, never split
        // after its gershayim; a word wider than any row is cut between characters.
        const float row = text_width_at_size("משה ז\"ל", 20) - 2;
        auto layout = layout_text("משה ז\"ל", font, TextOrder::logical, row);
        ASSERT_EQ(layout->rows.size(), 2u);
        EXPECT_EQ(layout->rows[1].text, text::visual("ז\"ל"));
        auto narrow = layout_text("abcdefgh", font, TextOrder::logical, text_width_at_size("abc", 20) + 1);
        ASSERT_GE(narrow->rows.size(), 2u);
        std::string rebuilt;
        for (const auto& r : narrow->rows) rebuilt += r.text;
        EXPECT_EQ(rebuilt, "abcdefgh");
    });
}

TEST_F(TextLayoutTest, KeepsLineFeedsAndRemovesInvisibleMarks) {
    frame([&](Rect) {
        auto layout = layout_text("\u200Fשלום\u200E\n\nabc\u200B", {FontFamily::proportional, 16});
        ASSERT_EQ(layout->rows.size(), 3u);
        EXPECT_EQ(layout->rows[0].text, "םולש");
        EXPECT_EQ(layout->rows[1].text, "");
        EXPECT_EQ(layout->rows[2].text, "abc");
        EXPECT_EQ(layout_text("םולש", {FontFamily::proportional, 16}, TextOrder::display)->rows[0].text, "םולש");
    });
}

TEST_F(TextLayoutTest, SymbolsBeyondTheBasicPlaneGetStandInsThatTheFontsHave) {
    frame([&](Rect) {
        auto layout =
            layout_text("\U0001F32B 40°F Fog | \U0001F32C Breezy | \U0001F600", {FontFamily::proportional, 16});
        ASSERT_EQ(layout->rows.size(), 1u);
        EXPECT_EQ(layout->rows[0].text, "\u2630 40°F Fog | \u2652 Breezy | ");
    });
    frame([&](Rect) {  // the stand-ins are baked from the frame after the one that first laid them out
        ImFont* font = toolkit().fonts.font({FontFamily::proportional, 16});
        for (ImWchar c : {ImWchar{0x2630}, ImWchar{0x2652}}) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr);
    });
}

TEST_F(TextLayoutTest, CacheServesASteadyFrameAndDropsWhatWasNotUsed) {
    auto use = [](std::string_view text) { layout_text(text, {FontFamily::proportional, 17}); };
    frame([&](Rect) {
        use("cached line one");
        use("dropped line");
    });
    LayoutStats before = layout_stats();
    frame([&](Rect) {
        use("cached line one");
        use("cached line one");
    });
    LayoutStats after = layout_stats();
    EXPECT_EQ(after.misses, before.misses);
    EXPECT_EQ(after.hits, before.hits + 2);
    frame([&](Rect) { use("cached line one"); });
    frame([&](Rect) { use("cached line one"); });
    EXPECT_EQ(layout_stats().misses, before.misses);
    frame([&](Rect) { use("dropped line"); });
    EXPECT_EQ(layout_stats().misses, before.misses + 1) << "an entry unused for a frame is laid out again";
    frame([&](Rect) {
        EXPECT_NE(layout_text("x", {FontFamily::proportional, 17}),
                  layout_text("x", {FontFamily::proportional, 17.5f}));
        EXPECT_NE(layout_text("x", {FontFamily::proportional, 17}), layout_text("x", {FontFamily::bold, 17}));
    });
}

TEST_F(TextLayoutTest, ElidesEnglishAtTheEndAndHebrewAtTheStartOfItsLine) {
    frame([&](Rect) {
        const FontRef font{FontFamily::proportional, 20};
        const float limit = text_width_at_size("Shacharis and", 20);
        std::string english = elide("Shacharis and Mincha and Maariv", font, limit, false);
        EXPECT_THAT(english, StartsWith("Shacharis"));
        EXPECT_THAT(english, EndsWith("…"));
        EXPECT_LE(text_width_in_font(english, font), limit);

        const std::string hebrew = text::visual("שחרית מנחה ומעריב בבית הכנסת");
        std::string cut = elide(hebrew, font, limit, true);
        EXPECT_THAT(cut, StartsWith("…"));
        EXPECT_THAT(cut, EndsWith(text::visual("שחרית"))) << "the line's beginning, at its right end, stays";
        EXPECT_LE(text_width_in_font(cut, font), limit);
        EXPECT_EQ(elide("short", font, limit, false), "short");
        EXPECT_EQ(elide("abc", font, 0, false), "…");
    });
}

TEST_F(TextLayoutTest, LabelsAlignInTheirArea) {
    frame([&](Rect) {
        const Rect area{{100, 50}, {500, 150}};
        TextStyle style{{FontFamily::proportional, 24}};
        style.align = HAlign::right;
        style.valign = VAlign::center;
        Rect r = label(area, "שלום", style);
        EXPECT_FLOAT_EQ(r.max.x, 500);
        EXPECT_FLOAT_EQ(r.min.y, 88);
        style.align = HAlign::center;
        style.valign = VAlign::bottom;
        r = label(area, "Zmanim", style);
        EXPECT_NEAR(r.center().x, 300, 0.01);
        EXPECT_FLOAT_EQ(r.max.y, 150);
        style.overflow = Overflow::elide;
        style.align = HAlign::left;
        r = label({{0, 0}, {40, 30}}, "A rather long English label", style);
        EXPECT_LE(r.width(), 40);
    });
}

TEST_F(TextLayoutTest, SectionHeadingSitsTwoPointsFromTheEdgeOfItsLanguage) {
    frame([&](Rect) {
        const Rect area{{20, 10}, {420, 48}};
        Rect hebrew = paint_section_heading(area, "תפילות", kWhite, 15);
        EXPECT_FLOAT_EQ(hebrew.max.x, 418);
        EXPECT_FLOAT_EQ(hebrew.center().y, 29);
        EXPECT_FLOAT_EQ(paint_section_heading(area, "Zmanim", kWhite, 15).min.x, 22);
        EXPECT_FLOAT_EQ(paint_section_heading(area, "Zmanim זמנים", kWhite, 15).max.x, 418);
        EXPECT_FLOAT_EQ(hebrew.height(), 15) << "size × scale 1";
    });
}

struct Row {
    std::string time_text;
    std::string label;
};

TEST_F(TextLayoutTest, ListColumnsMeasureTheWidestEntry) {
    frame([&](Rect) {
        const std::vector<Row> none;
        EXPECT_EQ(measure_widest_time(none, 18), 0);
        EXPECT_EQ(measure_widest_row_label(none, 18), 0);
        const std::vector<Row> rows{{"7:05", "Shacharis"}, {"10:30", "מנחה גדולה (קיץ)"}};
        EXPECT_FLOAT_EQ(measure_widest_time(rows, 18), text_width_in_font("10:30", {FontFamily::monospace, 18}));
        EXPECT_FLOAT_EQ(text_width_in_font("10:30", {FontFamily::monospace, 18}),
                        text_width_in_font("88:88", {FontFamily::monospace, 18}))
            << "the time column is monospaced";
        EXPECT_FLOAT_EQ(
            measure_widest_row_label(rows, 18),
            std::max(text_width_at_size("Shacharis", 18), text_width_at_size(text::visual("מנחה גדולה (קיץ)"), 18)));
        const std::vector<std::string> lines{"a", "שלום עולם"};
        EXPECT_FLOAT_EQ(widest_visual_line(lines, 18), text_width_at_size(text::visual("שלום עולם"), 18));
        EXPECT_EQ(widest_visual_line({}, 18), 0);
        EXPECT_FLOAT_EQ(font_line_height(20), 20);
        EXPECT_GT(space_width({FontFamily::proportional, 20}), 0);
    });
}

TEST_F(TextLayoutTest, StepDownFitLowersTheSizeUntilTheTextFits) {
    frame([&](Rect) {
        const std::string text = "Sof Zman Krias Shema";
        EXPECT_EQ(step_down_fit(text, 42, 8, 10000), 42);
        EXPECT_EQ(step_down_fit(text, 42, 8, 1), 8);
        const float width = text_width_at_size(text, 30) + 0.5f;
        float size = step_down_fit(text, 42, 8, width);
        EXPECT_LE(text_width_at_size(text, size), width);
        EXPECT_GT(text_width_at_size(text, size + 2), width);
        // From each start, as a walk down in steps of 2 finds it.
        for (float start : {42.0f, 41.0f, 36.5f, 31.0f, 30.0f, 29.0f, 9.0f})
            for (float wide : {1.0f, 60.0f, 200.0f, width, 420.0f, 10000.0f}) {
                float walked = start;
                while (walked > 8 && text_width_at_size(text, walked) > std::max(wide, 10.0f)) walked -= 2;
                EXPECT_EQ(step_down_fit(text, start, 8, wide), std::max(walked, 8.0f)) << start << " in " << wide;
            }
    });
    // A size tried costs a face built for measuring it: a fit tries a few, not every step.
    frame([&](Rect) {
        const std::string heading = "\u05e9\u05d1\u05ea \u05e7\u05d5\u05d3\u05e9 \u2022 Parshas Vayeishev";
        const float width = text_width_at_size(heading, 17) + 0.5f;
        const std::uint64_t misses = layout_stats().misses;
        const float size = step_down_fit(heading, 46, 16, width);
        EXPECT_LE(text_width_at_size(heading, size), width);
        EXPECT_LE(layout_stats().misses - misses, 4u);
    });
}

TEST(BoardScale, HeldBetweenHalfAndOnePointFourFive) {
    EXPECT_EQ(board_scale({1280, 720}), 1);
    EXPECT_EQ(board_scale({3840, 2160}), 1.45f);
    EXPECT_EQ(board_scale({320, 240}), 0.5f);
    EXPECT_EQ(board_scale({640, 360}), 0.5f);
    EXPECT_FLOAT_EQ(board_scale({1920, 720}), 1);
}

}  // namespace
}  // namespace korvane::ui

namespace korvane::ui {
namespace {

TEST(FontRebuild, WaitsForTheNextFrameAndEmptiesTheLayoutCache) {
    HeadlessContext headless;
    const std::uint64_t generation = toolkit().fonts.generation();
    std::uint64_t misses = 0;
    headless.frame([&](Rect) {
        layout_text("שלום", {FontFamily::proportional, 20});
        install_fonts(headless.context(), {config::FontPreset::david_libre, ""});
        EXPECT_TRUE(toolkit().fonts.rebuild_requested());
        EXPECT_EQ(toolkit().fonts.generation(), generation) << "the atlas cannot change inside a frame";
        misses = layout_stats().misses;
        layout_text("שלום", {FontFamily::proportional, 20});
        EXPECT_EQ(layout_stats().misses, misses);
    });
    headless.frame([&](Rect) {
        EXPECT_FALSE(toolkit().fonts.rebuild_requested());
        EXPECT_EQ(toolkit().fonts.generation(), generation + 1);
        layout_text("שלום", {FontFamily::proportional, 20});
        EXPECT_EQ(layout_stats().misses, misses + 1) << "layouts of the old fonts are gone";
        EXPECT_NE(toolkit().fonts.font({FontFamily::proportional, 20})->FindGlyphNoFallback(U'ש'), nullptr);
    });
}

// Every configuration change installs the fonts again; a rebuild of the atlas holds the frame for
// a long moment, so one is made only when the fonts themselves differ.
TEST(FontRebuild, TheSameFontsAskedForAgainKeepTheAtlas) {
    HeadlessContext headless;
    headless.frame([](Rect) { label({{0, 0}, {500, 100}}, "שלום", {.font = {FontFamily::proportional, 20}}); });
    headless.frame([](Rect) { label({{0, 0}, {500, 100}}, "שלום", {.font = {FontFamily::proportional, 20}}); });
    const std::uint64_t generation = toolkit().fonts.generation();
    install_fonts(headless.context(), {});
    EXPECT_FALSE(toolkit().fonts.rebuild_requested());
    headless.frame([](Rect) {});
    EXPECT_EQ(toolkit().fonts.generation(), generation);

    install_fonts(headless.context(), {config::FontPreset::david_libre, ""});
    EXPECT_TRUE(toolkit().fonts.rebuild_requested());
    // Asked back before the next frame: the fonts in force stay, with no rebuild.
    install_fonts(headless.context(), {});
    headless.frame([](Rect) {});
    EXPECT_EQ(toolkit().fonts.generation(), generation);
}

// A rebuild takes long enough to be seen on the screen; in the background the frames go on with
// the faces already baked, and what is asked for meanwhile is built next.
TEST(FontRebuild, InTheBackgroundTheFramesGoOnUntilTheNewAtlasIsDone) {
    HeadlessContext headless;
    FontLibrary& fonts = toolkit().fonts;
    fonts.build_in_background(true);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    fonts.set_build_hook([gate] { gate.wait(); });
    const FontRef ref{FontFamily::proportional, 27};
    const auto draw = [&](Rect) { label({{0, 0}, {500, 100}}, "\u05e9\u05dc\u05d5\u05dd", {.font = ref}); };
    headless.frame(draw);
    const std::uint64_t generation = fonts.generation();
    headless.frame(draw);
    ASSERT_TRUE(fonts.building());
    install_fonts(headless.context(), {config::FontPreset::david_libre, ""});
    for (int i = 0; i < 3; ++i)
        headless.frame([&](Rect r) {
            draw(r);
            EXPECT_EQ(fonts.generation(), generation);
            EXPECT_NE(fonts.font(ref)->FontSize, 27) << "drawn from the nearest baked face meanwhile";
        });
    EXPECT_TRUE(fonts.building());

    release.set_value();
    fonts.wait();
    headless.frame([&](Rect r) {
        draw(r);
        EXPECT_EQ(fonts.generation(), generation + 1);
        EXPECT_EQ(fonts.font(ref)->FontSize, 27);
        EXPECT_NE(fonts.font(ref)->FindGlyphNoFallback(U'\u05e9'), nullptr);
        EXPECT_EQ(ImGui::GetFont()->ContainerAtlas, ImGui::GetIO().Fonts);
    });
    EXPECT_TRUE(fonts.rebuild_requested()) << "the fonts asked for during the build";
    headless.frame(draw);
    fonts.wait();
    headless.frame(draw);
    EXPECT_EQ(fonts.generation(), generation + 2);
    EXPECT_EQ(fonts.definitions().family(FontFamily::proportional).front(), kDavidLibre);
    EXPECT_EQ(fonts.font(ref)->FontSize, 27) << "a size drawn while the first build ran";
    EXPECT_FALSE(fonts.rebuild_requested());
    EXPECT_FALSE(fonts.building());
}

// A rebuild that fails on its worker, whatever it throws, leaves the faces in use and the frames
// going on; the next rebuild bakes what was asked for.
TEST(FontRebuild, ABuildThatThrowsKeepsTheFacesInUseAndTheFramesGoingOn) {
    struct Case {
        const char* what;
        std::function<void()> hook;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("no memory for the atlas"); }},
        {"anything else", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        HeadlessContext headless;
        FontLibrary& fonts = toolkit().fonts;
        fonts.build_in_background(true);
        const FontRef ref{FontFamily::proportional, 29};
        const auto draw = [&](Rect) { label({{0, 0}, {500, 100}}, "abc", {.font = ref}); };
        headless.frame(draw);
        const std::uint64_t generation = fonts.generation();
        fonts.set_build_hook(c.hook);
        headless.frame(draw);
        ASSERT_TRUE(fonts.building()) << c.what;
        fonts.wait();
        EXPECT_NO_THROW(headless.frame(draw)) << c.what;
        EXPECT_FALSE(fonts.building()) << c.what;
        EXPECT_EQ(fonts.generation(), generation) << c.what;
        EXPECT_NE(fonts.font(ref), nullptr) << c.what;

        fonts.set_build_hook({});
        headless.frame(draw);
        fonts.wait();
        headless.frame(draw);
        EXPECT_EQ(fonts.generation(), generation + 1) << c.what;
        EXPECT_EQ(fonts.font(ref)->FontSize, 29) << c.what;
    }
}

// No atlas keeps the font files once built: they are the definitions', which may go first, and a
// copy for each face came to some 40 MB for the sizes a board draws.
TEST(FontRebuild, NoFacesCopyOfTheFontFilesOutlivesTheBuild) {
    HeadlessContext headless;
    const auto draw = [](Rect) {
        for (float size : {14.0f, 18.0f, 24.0f, 30.0f})
            label({{0, 0}, {500, 100}}, "a-b \u05e9", {.font = {FontFamily::bold, size}});
        text_width_in_font("tried", {FontFamily::monospace, 37});
    };
    headless.frame(draw);
    headless.frame([&](Rect r) {
        draw(r);
        std::size_t kept = 0;
        for (const ImFontConfig& cfg : ImGui::GetIO().Fonts->ConfigData) kept += cfg.FontData ? cfg.FontDataSize : 0;
        for (const ImFontConfig& cfg :
             toolkit().fonts.measuring_font({FontFamily::monospace, 37})->ContainerAtlas->ConfigData)
            kept += cfg.FontData ? cfg.FontDataSize : 0;
        EXPECT_EQ(kept, 0u);
        EXPECT_EQ(toolkit().fonts.font({FontFamily::bold, 24})->FontSize, 24);
        EXPECT_NE(toolkit().fonts.font({FontFamily::bold, 24})->FindGlyphNoFallback(U'\u05e9'), nullptr);
    });
}

// Nor is a copy made for the build: a file is some 1.4 MB, and the faces of a board's sizes came to
// tens of megabytes copied, and freed, at each rebuild and for each face measured.
TEST(FontRebuild, ABuildCopiesNoFontFile) {
    HeadlessContext headless;
    static std::set<std::size_t> file_sizes;
    static std::atomic<int> copies{0};
    file_sizes.clear();
    for (const FontData& font : toolkit().fonts.definitions().fonts)
        if (font.bytes) file_sizes.insert(font.bytes->size());
    ASSERT_FALSE(file_sizes.empty());
    copies = 0;
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc release = nullptr;
    void* user = nullptr;
    ImGui::GetAllocatorFunctions(&alloc, &release, &user);
    struct Counting {
        ImGuiMemAllocFunc alloc;
        ImGuiMemFreeFunc release;
        void* user;
    };
    static Counting previous;
    previous = {alloc, release, user};
    ImGui::SetAllocatorFunctions(
        [](std::size_t size, void*) {
            if (file_sizes.contains(size)) ++copies;
            return previous.alloc(size, previous.user);
        },
        [](void* ptr, void*) { previous.release(ptr, previous.user); });
    headless.frame([](Rect) {
        for (float size : {15.0f, 21.0f, 27.0f})
            label({{0, 0}, {500, 100}}, "a \u05e9", {.font = {FontFamily::bold, size}});
        text_width_in_font("measured", {FontFamily::monospace, 41});
    });
    headless.frame([](Rect) {
        EXPECT_EQ(toolkit().fonts.font({FontFamily::bold, 21})->FontSize, 21);
        EXPECT_NE(toolkit().fonts.font({FontFamily::bold, 21})->FindGlyphNoFallback(U'\u05e9'), nullptr);
        EXPECT_GT(text_width_in_font("measured", {FontFamily::monospace, 41}), 0);
    });
    ImGui::SetAllocatorFunctions(previous.alloc, previous.release, previous.user);
    EXPECT_EQ(copies.load(), 0);
}

TEST(FontRebuild, LeavesOutAFontTheBuilderRefuses) {
    HeadlessContext headless;
    FontDefinitions defs = board_font_definitions({});
    defs.add("broken", std::make_shared<const std::string>(std::string(5000, '\x01')));
    defs.family(FontFamily::proportional).insert(defs.family(FontFamily::proportional).begin(), "broken");
    toolkit().fonts.request(defs);
    headless.frame([&](Rect) {
        ImFont* f = toolkit().fonts.font({FontFamily::proportional, 20});
        EXPECT_NE(f->FindGlyphNoFallback(U'ש'), nullptr);
        EXPECT_NE(f->FindGlyphNoFallback(U'A'), nullptr);
        EXPECT_EQ(toolkit().fonts.definitions().find("broken")->bytes, nullptr);
    });
}

}  // namespace
}  // namespace korvane::ui
