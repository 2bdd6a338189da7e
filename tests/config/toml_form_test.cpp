/*
 * Tests the TOML form of configuration records in both directions. The first tests compare what
 * to_toml writes with exact text, and the round-trip test sends documents out and back in both
 * layouts. The rest feed text to from_toml_text or from_toml_bytes and check the values, the exact
 * error display, and the limits that refuse texts costly to parse. The last tests use records with
 * a token, and check that no error shows any part of it.
 */
#include "config/toml_form.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "config/sample_records.h"

namespace korvane::config {
namespace {

using testing::Group;
using testing::Inner;
using testing::Item;
using testing::Note;
using testing::Sample;
using testing::Shade;

// The layout of a default Sample. Plain values stand before the first header, because a key after
// a header would belong to that table. An empty list such as items has no header to stand under,
// so it is written as a plain value, while extras has one element and becomes [[extras]]. The
// absent zone has no line at all.
constexpr std::string_view default_file =
    "revision = 2\n"
    "enabled = true\n"
    "title = \"Board\"\n"
    "small = 7\n"
    "medium = 30\n"
    "offset = -18\n"
    "latitude = 40.7128\n"
    "scale = 1.0\n"
    "times = [\n"
    "    \"06:30\",\n"
    "    \"07:15\",\n"
    "    \"08:00\",\n"
    "]\n"
    "shade = \"dark_mode\"\n"
    "shades = [\"light_mode\"]\n"
    "items = []\n"
    "\n"
    "[inner]\n"
    "name = \"inner\"\n"
    "ratio = 0.86\n"
    "\n"
    "[[extras]]\n"
    "name = \"inner\"\n"
    "ratio = 0.86\n"
    "\n"
    "[group]\n"
    "members = []\n"
    "\n"
    "[note]\n";

// The opposite of the default in what it leaves empty: lists that had elements are cleared and
// lists that were empty are filled, so the two documents together cover both written forms of a
// list of records.
Sample filled() {
    Sample s;
    // Present but empty, which must give a line of its own, unlike the absent default.
    s.zone = "";
    s.times = {"06:30"};
    s.shades = {};
    s.items = {{"07:00", "Daf", 3}, {"20:00", "Chitas", 1}};
    // Must be cleared on purpose, since a new Sample already holds one extra.
    s.extras = {};
    s.group.members = {{"09:00", "Tanya", 2}};
    s.note.text = "hi";
    return s;
}

TEST(TomlWrite, DefaultFileLayout) {
    EXPECT_EQ(to_toml(Sample{}, TomlLayout::file), default_file);
}

TEST(TomlWrite, ListsOfRecordsOptionalsAndCompactLayout) {
    // Compared with the default text, extras has moved up among the plain values and items down
    // among the tables. There is no [group] line, because [[group.members]] already creates that
    // table.
    constexpr std::string_view expected =
        "revision = 2\n"
        "enabled = true\n"
        "title = \"Board\"\n"
        "zone = \"\"\n"
        "small = 7\n"
        "medium = 30\n"
        "offset = -18\n"
        "latitude = 40.7128\n"
        "scale = 1.0\n"
        "times = [\"06:30\"]\n"
        "shade = \"dark_mode\"\n"
        "shades = []\n"
        "extras = []\n"
        "\n"
        "[inner]\n"
        "name = \"inner\"\n"
        "ratio = 0.86\n"
        "\n"
        "[[items]]\n"
        "time = \"07:00\"\n"
        "label = \"Daf\"\n"
        "weight = 3\n"
        "\n"
        "[[items]]\n"
        "time = \"20:00\"\n"
        "label = \"Chitas\"\n"
        "weight = 1\n"
        "\n"
        "[[group.members]]\n"
        "time = \"09:00\"\n"
        "label = \"Tanya\"\n"
        "weight = 2\n"
        "\n"
        "[note]\n"
        "text = \"hi\"\n";
    EXPECT_EQ(to_toml(filled(), TomlLayout::file), expected);
    EXPECT_EQ(to_toml(filled(), TomlLayout::compact), expected);  // no list of two values here

    // The three times that take five lines in the file layout stay on one line in the compact one.
    const std::string compact = to_toml(Sample{}, TomlLayout::compact);
    EXPECT_NE(compact.find("times = [\"06:30\", \"07:15\", \"08:00\"]\n"), std::string::npos) << compact;
}

// Each text is checked twice: that the expected quoting is chosen, and that the result reads back
// as the same text. The second check catches an expectation that is itself not valid TOML.
TEST(TomlWrite, StringStyles) {
    struct Case {
        std::string text, written;
    };
    // Plain double quotes are the first choice. A backslash or double quote moves the text to
    // single quotes, where nothing needs escaping, and a line break moves it to a triple-quoted
    // form. That form opens with an extra line break, which TOML drops in reading. Control
    // characters can only be written as escapes, which rules out the single-quoted forms; in a run
    // of four quotes the third is escaped, so that no three stand together.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\tb", "\"a\\tb\""},
        {"C:\\fonts\\David.ttf", "'C:\\fonts\\David.ttf'"},
        {"say \"hi\"", "'say \"hi\"'"},
        {"line one\nline two", "\"\"\"\nline one\nline two\"\"\""},
        {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
        {"it's \\ \"x\"", "'''it's \\ \"x\"'''"},
        {"a\\\"b'", "'''a\\\"b''''"},
        {"C:\\dir\n'x''", "'''\nC:\\dir\n'x'''''"},
        {"a'''b\"\"\"c\\", "\"a'''b\\\"\\\"\\\"c\\\\\""},
        {"bell\x07 \x7f cr\r\x08\x0c", "\"bell\\u0007 \\u007F cr\\r\\b\\f\""},
        {"l1\nq\"\"\"\"\r", "\"\"\"\nl1\nq\"\"\\\"\"\\r\"\"\""},
        {"שלום עליכם", "\"שלום עליכם\""},
    };
    for (const auto& c : cases) {
        // The function appends, so each case needs its own empty string.
        std::string out;
        detail::append_toml_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.text;
        auto back = from_toml_text<Inner>("name = " + out + "\n");
        ASSERT_TRUE(back.has_value()) << out << "\n" << back.error();
        EXPECT_EQ(back->name, c.text) << out;
    }
}

TEST(TomlWrite, FloatForms) {
    // The flag narrow picks the 32-bit overload, which looks for the shortest digits that identify
    // the float, not the double it came from.
    struct Case {
        double value;
        bool narrow;
        std::string written;
    };
    // A decimal point is always present in finite values, since "22" would be a TOML integer.
    // Exponents are written out as digits: 1e16 gets its sixteen zeros and 2.5e-7 its leading
    // ones. Negative zero keeps its sign, while NaN loses it.
    const Case cases[] = {
        {0.86, true, "0.86"},
        {22.0, true, "22.0"},
        {0.5, true, "0.5"},
        {0.35, true, "0.35"},
        {40.7128, false, "40.7128"},
        {-74.006, false, "-74.006"},
        {10.0, false, "10.0"},
        {0.0, false, "0.0"},
        {-0.0, true, "-0.0"},
        {std::nan(""), false, "nan"},
        {-std::nan(""), true, "nan"},
        {INFINITY, false, "inf"},
        {-INFINITY, true, "-inf"},
        {1e16, false, "10000000000000000.0"},
        {2.5e-7, false, "0.00000025"},
    };
    for (const auto& c : cases) {
        const std::string text =
            c.narrow ? detail::toml_float(static_cast<float>(c.value)) : detail::toml_float(c.value);
        EXPECT_EQ(text, c.written) << c.value;
    }
}

// A 32-bit key reads its literal as a 32-bit float: the shortest digits of 0x1.5c87fap-84 read
// as a 64-bit float land on the midpoint of two floats, and narrowing that rounds a second time.
TEST(TomlRead, ThirtyTwoBitKeysReadTheirLiteralOnce) {
    // Besides the midpoint value these include the smallest positive float, 1e-45, and the
    // largest, 3.4028235e38, where a wrong rounding would give zero or infinity.
    for (const float value : {0x1.5c87fap-84f, -0x1.5c87fap-84f, 0.86f, 1e-45f, 3.4028235e38f}) {
        Sample s;
        s.scale = value;
        auto r = from_toml_text<Sample>(to_toml(s, TomlLayout::file));
        ASSERT_TRUE(r.has_value()) << r.error();
        // Compares the bits, because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r->scale), std::bit_cast<std::uint32_t>(value)) << value;
    }
    struct Case {
        std::string literal;
        float expected;
    };
    // Signs and underscores are part of the literal. 3.5e38 lies above the largest float, about
    // 3.4028e38, and becomes infinity; 1e-50 lies far below the smallest and becomes zero with its
    // sign kept.
    const Case cases[] = {
        {"+1_000.5", 1000.5f},
        {"1.5E3", 1500.0f},
        {"3.5e38", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
    };
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>("scale = " + c.literal + "\n");
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r->scale), std::bit_cast<std::uint32_t>(c.expected)) << c.literal;
    }
}

TEST(TomlRoundTrip, DocumentsReadBackEqual) {
    // The first document stays at its defaults. The others hold the ends of each number range,
    // texts with all kinds of quotes and control characters, and lists with empty strings.
    std::vector<Sample> docs(6);
    docs[1] = filled();
    // This value does not fit a signed 64-bit integer, so it also shows that the reader does not
    // go through one.
    docs[2].revision = std::numeric_limits<std::uint64_t>::max();
    docs[2].small = 255;
    docs[2].medium = std::numeric_limits<std::uint32_t>::max();
    docs[2].offset = std::numeric_limits<std::int64_t>::min();
    docs[2].latitude = std::numeric_limits<double>::max();
    docs[2].scale = std::numeric_limits<float>::denorm_min();
    docs[3].offset = std::numeric_limits<std::int64_t>::max();
    docs[3].latitude = -std::numeric_limits<double>::denorm_min();
    docs[3].scale = -INFINITY;
    docs[3].inner.ratio = std::numeric_limits<float>::max();
    docs[4].title = "q\"uo'te \\ back\\slash\n\ttab \x01\x1f\x7f\r\n\"\"\"'''";
    docs[4].times = {"", "'", "\"", "\\", "a\nb"};
    docs[4].inner.name = "בית הכנסת \"אור\"";
    docs[4].zone = "America/New_York";
    docs[5].shade = Shade::high_contrast;
    docs[5].shades = {Shade::dark_mode, Shade::high_contrast, Shade::light_mode};
    docs[5].latitude = -0.0;
    docs[5].items = {{"", "", 0}};
    for (std::size_t i = 0; i < docs.size(); ++i) {
        for (auto layout : {TomlLayout::file, TomlLayout::compact}) {
            const std::string text = to_toml(docs[i], layout);
            auto back = from_toml_text<Sample>(text);
            ASSERT_TRUE(back.has_value()) << i << "\n" << text << "\n" << back.error();
            EXPECT_EQ(*back, docs[i]) << i << "\n" << text;
            // Equality treats -0.0 and 0.0 as the same, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(back->latitude), std::signbit(docs[i].latitude)) << i;
        }
    }
    // A document with NaN is never equal to itself, so it can't join the list above. Its sign is
    // not written, hence only isnan is checked.
    Sample nan_doc;
    nan_doc.latitude = -std::nan("");
    nan_doc.scale = std::nanf("");
    auto back = from_toml_text<Sample>(to_toml(nan_doc, TomlLayout::file));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(std::isnan(back->latitude));
    EXPECT_TRUE(std::isnan(back->scale));
}

// Covers what the reader tolerates. Unknown keys and tables are skipped whatever they hold, and
// missing keys keep their defaults.
TEST(TomlRead, DefaultsUnknownKeysAndLooseForms) {
    struct Case {
        std::string text;
        Sample expected;
    };
    Sample titled;
    titled.title = "Shul";
    Sample positional;
    // A record may be given as an array, its elements taken in field order: "n" is the name and 22
    // the ratio, and the surplus is ignored. The item's third element is missing, so weight stays
    // 1.
    positional.inner = Inner{"n", 22.0f};
    positional.items = {{"07:00", "Daf", 1}};
    Sample named;
    named.inner.name = "x";
    // An enumeration value may also be a table with a single key, whose own value is an empty
    // table or array.
    Sample enums;
    enums.shade = Shade::light_mode;
    enums.shades = {Shade::dark_mode, Shade::high_contrast};
    Sample numbers;
    numbers.latitude = 22.0;
    numbers.scale = -3.0f;
    // One more than the largest signed 64-bit integer.
    numbers.revision = 9223372036854775808u;
    // Written as a subtraction because 9223372036854775808 does not fit the signed type before the
    // minus is applied.
    numbers.offset = -9223372036854775807 - 1;
    Sample empty_zone;
    empty_zone.zone = "";
    Sample saturated;  // beyond the 32-bit range: the infinity of that sign
    saturated.scale = -INFINITY;
    saturated.inner.ratio = INFINITY;
    saturated.latitude = 0.0;
    const Case cases[] = {
        {"", Sample{}},
        {"title = \"Shul\"\n", titled},
        {"title = \"Shul\"\nname = 5\n[inner]\nbogus = [1, {a = 1}]\n[elsewhere.deep]\nx = 1979-05-27\n", titled},
        {"inner = [\"n\", 22, \"extra\", 4]\nitems = [[\"07:00\", \"Daf\"]]\n", positional},
        {"inner = [\"x\"]\n", named},
        {"inner = 1979-05-27T07:32:00Z\n", Sample{}},
        {"shade = { light_mode = {} }\nshades = [{ dark = [] }, \"high_contrast\"]\n", enums},
        {"latitude = 22\nscale = -3\nrevision = 9_223_372_036_854_775_808\noffset = -9223372036854775808\n", numbers},
        {"zone = ''\n", empty_zone},
        {"scale = -1e39\nlatitude = 1e-400\n[inner]\nratio = 3.5e38\n", saturated},
    };
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << "\n" << r.error();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
    // The byte entry point must treat an empty file like an empty text and give the defaults.
    auto bytes = from_toml_bytes<Sample>("");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, Sample{});
}

// Compares the whole display: position, the line from the text, carets under the part at fault,
// then the message. Columns start at 1, so the value in "enabled = 1" is at column 11.
TEST(TomlRead, ErrorsWithMessageAndPosition) {
    struct Case {
        std::string text, display;
    };
    // Columns count characters, not bytes: the x after the four Hebrew letters is at column 16,
    // where bytes would give 20. With both title and inner wrong, the error for the record inner
    // is the one reported, not the first in the text. A missing key is marked at the item that
    // lacks it. The names listed for shade include the alias "dark", which comes before
    // "dark_mode" although the table has them the other way round.
    const Case cases[] = {
        {"enabled = 1\n",
         "TOML parse error at line 1, column 11\n  |\n1 | enabled = 1\n  |           ^\n"
         "invalid type: integer `1`, expected a boolean\n"},
        {"title = \"x\"\nsmall = 300\n",
         "TOML parse error at line 2, column 9\n  |\n2 | small = 300\n  |         ^^^\n"
         "invalid value: integer `300`, expected u8\n"},
        {"revision = -5\n",
         "TOML parse error at line 1, column 12\n  |\n1 | revision = -5\n  |            ^^\n"
         "invalid value: integer `-5`, expected u64\n"},
        {"medium = 30.0\n",
         "TOML parse error at line 1, column 10\n  |\n1 | medium = 30.0\n  |          ^^^^\n"
         "invalid type: floating point `30.0`, expected u32\n"},
        {"offset = 9223372036854775808\n",
         "TOML parse error at line 1, column 10\n  |\n1 | offset = 9223372036854775808\n  |          "
         "^^^^^^^^^^^^^^^^^^^\ninvalid value: integer `9223372036854775808`, expected i64\n"},
        {"revision = 18446744073709551616\n",
         "TOML parse error at line 1, column 12\n  |\n1 | revision = 18446744073709551616\n  |            "
         "^^^^^^^^^^^^^^^^^^^^\ninteger number overflowed\n"},
        {"latitude = 1e400\n",
         "TOML parse error at line 1, column 12\n  |\n1 | latitude = 1e400\n  |            ^^^^^\n"
         "floating-point number overflowed\n"},
        {"title = 'a'\ntitle = 'b'\n",
         "TOML parse error at line 2, column 1\n  |\n2 | title = 'b'\n  | ^^^^^\nduplicate key\n"},
        {"[inner]\nname = 'a'\n[inner]\n",
         "TOML parse error at line 3, column 1\n  |\n3 | [inner]\n  | ^\nduplicate key\n"},
        {"inner = { name = 'a', name = 'b' }\n",
         "TOML parse error at line 1, column 23\n  |\n1 | inner = { name = 'a', name = 'b' }\n  |"
         "                       ^^^^\nduplicate key\n"},
        {"title = 5\ninner = 5\n",
         "TOML parse error at line 2, column 9\n  |\n2 | inner = 5\n  |         ^\n"
         "invalid type: integer `5`, expected struct Inner\n"},
        {"title = [\"x\"]\n",
         "TOML parse error at line 1, column 9\n  |\n1 | title = [\"x\"]\n  |         ^^^^^\n"
         "invalid type: sequence, expected a string\n"},
        {"times = \"06:30\"\n",
         "TOML parse error at line 1, column 9\n  |\n1 | times = \"06:30\"\n  |         ^^^^^^^\n"
         "invalid type: string \"06:30\", expected a sequence\n"},
        {"shade = \"dim\"\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = \"dim\"\n  |         ^^^^^\n"
         "unknown variant `dim`, expected one of `light_mode`, `dark`, `dark_mode`, `high_contrast`\n"},
        {"shade = 3\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = 3\n  |         ^\n"
         "wanted string or table\n"},
        {"shade = {}\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = {}\n  |         ^^\n"
         "wanted exactly 1 element, found 0 elements\n"},
        {"shade = { dark = {}, light_mode = {} }\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = { dark = {}, light_mode = {} }\n  |         "
         "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\nwanted exactly 1 element, more than 1 element\n"},
        {"shade = { dark = 1 }\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = { dark = 1 }\n  |  "
         "       ^^^^^^^^^^^^\nexpected table, found integer\n"},
        {"shade = { dark = { a = 1 } }\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = { dark = { a = 1 } }\n  |         "
         "^^^^^^^^^^^^^^^^^^^^\nexpected empty table\n"},
        {"shade = { dark = [1] }\n",
         "TOML parse error at line 1, column 9\n  |\n1 | shade = { dark = [1] }\n  | "
         "        ^^^^^^^^^^^^^^\nexpected empty array\n"},
        {"items = [[\"07:00\"]]\n",
         "TOML parse error at line 1, column 10\n  |\n1 | items = [[\"07:00\"]]\n  |          ^^^^^^^^^\n"
         "invalid length 1, expected struct Item with 2 elements\n"},
        {"items = [1979-05-27]\n",
         "TOML parse error at line 1, column 10\n  |\n1 | items = [1979-05-27]\n  |          ^^^^^^^^^^\n"
         "missing field `time`\n"},
        {"[[items]]\nlabel = \"Daf\"\n",
         "TOML parse error at line 1, column 1\n  |\n1 | [[items]]\n  | ^^^^^^^^^\nmissing field `time`\n"},
        {"title = \"שלום\" x\n",
         "TOML parse error at line 1, column 16\n  |\n1 | title = \"שלום\" x\n  |                ^\n"},
    };
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        // A syntax error keeps the parser's own wording after the excerpt.
        EXPECT_EQ(r.error().substr(0, c.display.size()), c.display) << c.text;
    }
}

TEST(TomlRead, ErrorKeepsItsPartsAndKeyPath) {
    auto r = read_toml_detailed<Sample>("[group]\nmembers = [{ time = 'a', label = 5 }]\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "invalid type: integer `5`, expected a string");
    // The path holds key names only; the position within the list is left out.
    EXPECT_EQ(r.error().key_path, (std::vector<std::string>{"group", "members", "label"}));
    EXPECT_EQ(r.error().span.begin, (SourcePos{2, 34}));

    // An error may come without a position. Its text then has no excerpt, just the message and the
    // path joined by dots.
    ReadError unpositioned{"duplicate field `time`", {}, {"group", "members"}};
    EXPECT_EQ(toml_error_text(unpositioned, ""), "duplicate field `time`\nin `group.members`\n");
}

// The count has to be checked before the parser follows the parts, since going one level deeper
// for each of 200,000 would use up the stack. The three texts cover a header, a dotted key on a
// later line and an array header with quoted parts.
TEST(TomlRead, KeysOfVeryManyPartsFailInsteadOfExhaustingTheStack) {
    std::string many;
    for (int i = 0; i < 200000; ++i) many += "a.";
    for (const std::string& text :
         {"[" + many + "a]\n", "x = 1\n" + many + "a = 1\n", "[[\"" + std::string(5, 'q') + "\"." + many + "'b']]\n"}) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find("a dotted key or table header has more than 128 parts\n"), std::string::npos);
    }
    // Dots in numbers, strings and comments are no key parts.
    std::string busy = "title = \"" + many + "\"\n# " + many + "\n[inner]\nratio = 1.5\nname = '''" + many + "'''\n";
    // Must read normally: the long run of dots sits in strings and a comment, and the dot in 1.5
    // belongs to a number.
    auto r = from_toml_text<Sample>(busy);
    ASSERT_TRUE(r.has_value()) << r.error().substr(0, 300);
    EXPECT_EQ(r->title, many);
}

// Gives the part repeated with dots between, so dotted(3, "a") is "a.a.a". At least one part
// always comes out.
std::string dotted(int parts, std::string_view part) {
    std::string out(part);
    for (int i = 1; i < parts; ++i) out.append(".").append(part);
    return out;
}

// A key's parts count from the root, as the parser builds its tables: the parts of the table
// header it stands under, of the dotted key itself and of the keys of the inline tables around it.
TEST(TomlRead, KeyPartsCountFromTheRoot) {
    // The later rows stay under 128 in each single key and pass it only in total: a header of 100
    // and a key of 29 make 129, and 1 + 60 + 60 + 9 make 130. The last row has x before 128 parts,
    // which shows that an array in between does not restart the count. Parts made of digits look
    // like numbers and must still be counted.
    const std::string refused[] = {
        "[" + dotted(30000, "1") + "]\n",
        "[[" + dotted(30000, "1") + "]]\n",
        dotted(30000, "1") + " = 1\n",
        "x = { " + dotted(30000, "2") + " = 1 }\n",
        "[" + dotted(100, "a") + "]\n" + dotted(29, "1") + " = 1\n",
        "x = { " + dotted(60, "a") + " = { " + dotted(60, "b") + " = { c.d.e.f.g.h.i.j.k = 1 } } }\n",
        "x = [{ " + dotted(128, "7") + " = 1 }]\n",
    };
    for (const auto& text : refused) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
        EXPECT_NE(r.error().find("a dotted key or table header has more than 128 parts\n"), std::string::npos)
            << r.error().substr(0, 300);
    }
    // Both texts reach 128 exactly, as 64 + 64 and as 1 + 126 + 1, and the dots in 1.5 and 2.5 add
    // nothing.
    for (const std::string& text : {"[" + dotted(64, "1") + "]\n" + dotted(64, "2") + " = 1.5\n",
                                    "x = { " + dotted(126, "a") + " = [1.5, { b = 2.5 }] }\n"}) {
        auto r = from_toml_text<Sample>(text);
        EXPECT_TRUE(r.has_value()) << text << r.error();
    }
}

// The parser searches every array of tables and every implicit table for each header, so a
// text of very many headers takes it quadratic time: beyond a fixed number it is refused.
TEST(TomlRead, TextsOfVeryManyTableHeadersAreRefused) {
    auto headers = [](int count, std::string_view header) {
        std::string text;
        for (int i = 0; i < count; ++i) text.append(header).append("\nname = \"x\"\n");
        return text;
    };
    auto implicit = [](int count) {
        std::string text;
        for (int i = 0; i < count / 2; ++i) text += "[t" + std::to_string(i) + ".a]\n[t" + std::to_string(i) + "]\n";
        return text;
    };
    const std::string message = "the text has more than 10000 table headers\n";
    // The error stands at the first header beyond the limit.
    const std::pair<std::string, std::string_view> refused[] = {
        {headers(10001, "[[extras]]"), "TOML parse error at line 20001, column 1\n"},
        {implicit(10002), "TOML parse error at line 10001, column 1\n"},
    };
    for (const auto& [text, position] : refused) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().starts_with(position)) << r.error().substr(0, 300);
        EXPECT_TRUE(r.error().ends_with(message)) << r.error().substr(0, 300);
    }
    // Exactly the limit is accepted, and every one of the headers has to arrive as an element.
    auto most = from_toml_text<Sample>(headers(10000, "[[extras]]"));
    ASSERT_TRUE(most.has_value()) << most.error().substr(0, 300);
    EXPECT_EQ(most->extras.size(), 10000u);
    // Brackets in strings and comments are no headers.
    auto quoted = from_toml_text<Sample>("title = \"\"\"\n" + headers(10001, "[[extras]]") + "\"\"\"\n# " +
                                         std::string(20000, '[') + "\n");
    ASSERT_TRUE(quoted.has_value()) << quoted.error().substr(0, 300);
}

// The parser looks up the parent tables of each dotted key and table header in lists it searches
// from the start, so texts that make very many such tables, or look them up very often, are
// refused before it reads them.
TEST(TomlRead, TextsThatMakeOrSearchVeryManyImplicitTablesAreRefused) {
    // Joins the pieces that line makes from the numbers 0 to count - 1, passed as text.
    auto lines = [](int count, auto line) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line(std::to_string(i));
        return text;
    };
    // Two separate limits: how many tables a text creates, and how many steps it takes to find
    // them again.
    const std::string made = "the text's dotted keys and table headers make more than 10000 tables\n";
    const std::string searched =
        "the text's dotted keys and table headers search their tables more than 100000000 times\n";
    // A header [t0.a.b.c] creates three parents, and 3,334 × 3 = 10,002 passes the first limit.
    // The fourth text makes only 9,000 tables, but then looks up the last of them 12,000 times,
    // which comes to 108 million steps. Keys inside inline tables count as well, as the third text
    // shows.
    const std::pair<std::string, std::string> refused[] = {
        {lines(10001, [](const std::string& i) { return "t" + i + ".x = 1\n"; }), made},
        {lines(3334, [](const std::string& i) { return "[t" + i + ".a.b.c]\n"; }), made},
        {"x = [" + lines(10001, [](const std::string& i) { return "{ t" + i + ".x = 1 }, "; }) + "]\n", made},
        {lines(9000, [](const std::string& i) { return "t" + i + ".x = 1\n"; }) +
             lines(12000, [](const std::string& i) { return "t8999.y" + i + " = 1\n"; }),
         searched},
        // Arrays of tables within arrays of tables: each header searches the list of arrays.
        {lines(500, [](const std::string& i) { return "[[t" + i + "]]\n"; }) +
             lines(120, [](const std::string& i) { return "[[" + dotted(std::stoi(i) + 1, "a") + "]]\n"; }) +
             lines(2000, [](const std::string&) { return "[[" + dotted(120, "a") + "]]\n"; }),
         searched},
    };
    for (const auto& [text, message] : refused) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
        EXPECT_TRUE(r.error().ends_with(message)) << text.substr(0, 80) << "\n" << r.error().substr(0, 300);
    }
    // Keys that find their tables at once, and distinct tables of arrays, are fine in any number.
    const std::string accepted[] = {
        lines(20000, [](const std::string& i) { return "t.x" + i + " = 1\n"; }),
        lines(9000, [](const std::string& i) { return "[[extras]]\nname = \"" + i + "\"\na.b = 1\n"; }),
        "[t]\n" + lines(9999, [](const std::string& i) { return "a" + i + ".x = 1\n"; }),
    };
    // The first text finds its one table at once each time, so 20,000 keys cost little. The last
    // makes 9,999 tables, one below the limit, and searching those made before comes to about 50
    // million steps, half of what is allowed.
    for (const auto& text : accepted) {
        auto r = from_toml_text<Sample>(text);
        EXPECT_TRUE(r.has_value()) << text.substr(0, 80) << "\n" << r.error().substr(0, 300);
    }
}

// The parser spends microseconds on every value, so a file of millions of small values takes
// many seconds: beyond a fixed number, far above what any document holds, the text is refused
// where that number is passed.
TEST(TomlRead, TextsOfVeryManyValuesAreRefused) {
    auto lines = [](int count, auto line) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line(std::to_string(i));
        return text;
    };
    auto key = [](const std::string& i) { return "k" + i + " = 1\n"; };
    // The inner function ignores the number it is given and returns the same piece each time. It
    // holds its own copy, because the argument does not outlive the call.
    auto element = [](const std::string& piece) { return [piece](const std::string&) { return piece; }; };
    const std::string message = "the text has more than 50000 values\n";
    // Every key's value counts, and every element of an array, at any depth.
    const std::pair<std::string, std::string_view> refused[] = {
        {lines(50001, key), "TOML parse error at line 50001, column 10\n"},
        {"a = [" + lines(50000, element("1, ")) + "1]\n", "TOML parse error at line 1, column 150003\n"},
        {"a = [" + lines(50000, element("[], ")) + "]\n", "TOML parse error at line 1, column 200002\n"},
        {lines(30000, key) + "t = { " + lines(20000, [](const std::string& i) { return "x" + i + " = 1, "; }) +
             "y = 1 }\n",
         "TOML parse error at line 30001, column "},
    };
    // In the array of ones the array itself is the first value, so element number 50,000 is value
    // 50,001. Elements start at column 6 and take three characters each, which puts it at 6 + 3 ×
    // 49,999 = 150,003. The empty arrays take four characters each and end up at 200,002.
    for (const auto& [text, position] : refused) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
        EXPECT_TRUE(r.error().starts_with(position)) << text.substr(0, 80) << "\n" << r.error().substr(0, 300);
        EXPECT_TRUE(r.error().ends_with(message)) << text.substr(0, 80) << "\n" << r.error().substr(0, 300);
    }
    // Both hold exactly 50,000 values; the array spends one of them on itself.
    for (const std::string& text : {lines(50000, key), "a = [" + lines(49999, element("1, ")) + "]\n"}) {
        auto r = from_toml_text<Sample>(text);
        EXPECT_TRUE(r.has_value()) << text.substr(0, 80) << "\n" << r.error().substr(0, 300);
    }
}

TEST(TomlRead, TextsOfVeryLongKeysAreRefused) {
    const std::string message = "the text's keys are longer than 4194304 bytes together\n";
    // One mebibyte, a quarter of the limit, so that a few keys are enough to cross it.
    const std::string part(1u << 20, 'k');
    // Bare and quoted keys, dotted keys and table headers count alike, from the first byte on
    // that passes the limit.
    const std::pair<std::string, std::string_view> refused[] = {
        {std::string(4u << 20, 'k') + "x = 1\n", "TOML parse error at line 1, column 1\n"},
        {"a = 1\n" + part + "a = 1\n" + part + "b = 1\n[" + part + "c]\n" + part + "d.e = 1\n",
         "TOML parse error at line 5, column 1\n"},
        {"'" + part + "' = 1\n\"" + part + "x\".\"" + part + "\" = 1\nt = { " + part + " = 1, x = 1 }\n",
         "TOML parse error at line 3, column 7\n"},
    };
    for (const auto& [text, position] : refused) {
        auto r = from_toml_text<Sample>(text);
        ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
        EXPECT_TRUE(r.error().starts_with(position)) << r.error().substr(0, 80);
        // Prints only the end of the error, since the excerpt may repeat a key of a megabyte or
        // more.
        EXPECT_TRUE(r.error().ends_with(message)) << r.error().substr(r.error().size() - 80);
    }
    // Three keys of one part and a letter, then one of a part less four bytes, add up to
    // 4,194,303, a single byte under the limit. Header brackets don't count.
    const std::string within =
        part + "a = 1\n" + part + "b = 1\n[" + part + "c]\n" + std::string((1u << 20) - 4, 'd') + " = 1\n";
    auto r = from_toml_text<Sample>(within);
    EXPECT_TRUE(r.has_value()) << r.error().substr(0, 300);
}

TEST(TomlRead, HexOctalAndBinaryUpToTwoToThe64) {
    struct Case {
        std::string literal;
        std::uint64_t value;
    };
    // In each base the values step from the largest signed 64-bit number to one above it and on to
    // the largest unsigned one. Underscores and leading zeros must not count towards the size.
    const Case cases[] = {
        {"0x7FFFFFFFFFFFFFFF", 9223372036854775807u},         {"0x8000000000000000", 9223372036854775808u},
        {"0xffff_ffff_ffff_ffff", 18446744073709551615u},     {"0x0000FFFFFFFFFFFFFFFF", 18446744073709551615u},
        {"0o777777777777777777777", 9223372036854775807u},    {"0b" + std::string(63, '1'), 9223372036854775807u},
        {"0o1000000000000000000000", 9223372036854775808u},   {"0o1777777777777777777777", 18446744073709551615u},
        {"0b1" + std::string(63, '0'), 9223372036854775808u}, {"0b" + std::string(64, '1'), 18446744073709551615u},
    };
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>("revision = " + c.literal + "\n");
        ASSERT_TRUE(r.has_value()) << c.literal << "\n" << r.error();
        EXPECT_EQ(r->revision, c.value) << c.literal;
    }
    // Two to the 64th in each of the three bases, the first value that no longer fits.
    for (const std::string& literal : {std::string("0x1_0000_0000_0000_0000"), std::string("0o2000000000000000000000"),
                                       "0b1" + std::string(64, '0')}) {
        const std::string line = "revision = " + literal;
        // The blank after the bar and the 11 characters before the literal make the 12 spaces, and
        // the carets cover the whole literal.
        EXPECT_EQ(from_toml_text<Sample>(line + "\n").error(),
                  "TOML parse error at line 1, column 12\n  |\n1 | " + line + "\n  |" + std::string(12, ' ') +
                      std::string(literal.size(), '^') + "\ninteger number overflowed\n");
    }
    // It fits an unsigned number but not the signed key, so the error is about the key's type. The
    // message shows the value in decimal although it was written in hexadecimal.
    EXPECT_EQ(from_toml_text<Sample>("offset = 0x8000000000000000\n").error(),
              "TOML parse error at line 1, column 10\n  |\n1 | offset = 0x8000000000000000\n  |          "
              "^^^^^^^^^^^^^^^^^^\ninvalid value: integer `9223372036854775808`, expected i64\n");
}

// Numbers that only we can read are found in one pass over the text, however many there are.
TEST(TomlRead, ManyLargeNumbersRead) {
    std::string text = "elsewhere = [";
    // These stand under an unknown key, so their values are dropped, yet they must still be read
    // without an error.
    for (int i = 0; i < 1000; ++i) text += "18446744073709551615, 0xFFFFFFFFFFFFFFFF, 1e-400, ";
    // The digit after 200 zeros is far too small to change a double, so the value must round to
    // exactly 1.0.
    text += "]\nrevision = 18446744073709551615\nlatitude = 1." + std::string(200, '0') + "1\n";
    auto r = from_toml_text<Sample>(text);
    ASSERT_TRUE(r.has_value()) << r.error().substr(0, 300);
    EXPECT_EQ(r->revision, 18446744073709551615u);
    EXPECT_EQ(r->latitude, 1.0);
}

// Letters that the TOML parser could not tell from white space (Latin-1 and Cyrillic letters, some
// CJK marks and Hiragana, Hebrew presentation forms) read as what they are, in values, keys and comments.
TEST(TomlRead, LettersNextToWhereWhiteSpaceMayStand) {
    struct Case {
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {"title = \"\"\"Shalom \\\némigrés welcome\"\"\"\n", "Shalom émigrés welcome"},
        {"title = \"\"\"\\\n   \n  \uFB2A\u05D1\u05EA \u3006 \u0436\"\"\"\n", "\uFB2A\u05D1\u05EA \u3006 \u0436"},
        {"title = \"\"\"\\\n\u3057\u3093\"\"\"\n", "\u3057\u3093"},
        {"# émigrés \u0436\n[inner]\n\"\u0436\u00E9\" = 1\n[elsewhere]\n\"é\" = '\u00A1'\n", "Board"},
        {"title = '\uE000é\\u00E9\uF8FF'\n", "\uE000é\\u00E9\uF8FF"},
        {"title = \"\uE000é\\u00E9\\uE000\uF8FF\"\n", "\uE000éé\uE000\uF8FF"},
    };
    // Where the letters stand only in comments and unknown keys, title keeps its default "Board".
    // Private-use characters such as U+E000 must come through unchanged, and an escape stays as
    // written in single quotes but becomes its letter in double quotes.
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << "\n" << r.error();
        EXPECT_EQ(r->title, c.title) << c.text;
    }
    struct Failure {
        std::string text, display;
    };
    const Failure failures[] = {
        {"small = 1\n  \u0436 = 2\n",
         "TOML parse error at line 2, column 3\n  |\n2 |   \u0436 = 2\n  |   ^\n"
         "Error while parsing root table: expected keys, tables, whitespace or comments, saw '\u0436'\n"},
        {"[elsewhere]\n\"é\" = 1\n\"\\u00E9\" = 2\n",
         "TOML parse error at line 3, column 1\n  |\n3 | \"\\u00E9\" = 2\n  | ^^^^^^^^\nduplicate key\n"},
    };
    for (const auto& f : failures) EXPECT_EQ(from_toml_text<Sample>(f.text).error(), f.display) << f.text;
}

// After a line-ending backslash TOML trims spaces, tabs and line breaks only: a non-ASCII blank
// there is the value's first character.
TEST(TomlRead, OnlySpacesTabsAndLineBreaksAreTrimmedAfterALineEndingBackslash) {
    struct Case {
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {"title = \"\"\"a\\\n   b\"\"\"\n", "ab"},
        {"title = \"\"\"a\\  \t\n \t\n\r\n\tb\"\"\"\n", "ab"},
        {"title = \"\"\"a\\\n  \u00A0b\"\"\"\n", "a\u00A0b"},
        {"title = \"\"\"a\\\n\u3000\n b\"\"\"\n", "a\u3000\n b"},
        {"title = \"\"\"a\\ \n \t\n\u2003\u00A0 b\"\"\"\n", "a\u2003\u00A0 b"},
        {"title = \"\"\"\\\r\n\uFEFF\"\"\"\n", "\uFEFF"},
        {"title = \"\"\"x\\\n\u202Fy\\\n\u205Fz\"\"\"\n", "x\u202Fy\u205Fz"},
        // Elsewhere the blanks were always kept.
        {"title = \"\"\"a \u00A0b\\\n c\"\"\"\n", "a \u00A0bc"},
        {"title = \"a\u00A0b\"\n", "a\u00A0b"},
        // Beside letters that reach the parser as stand-ins too.
        {"title = \"\"\"\u0436\\\n\u00A0\u0436\"\"\"\n", "\u0436\u00A0\u0436"},
    };
    // Trimming runs over several blank lines and both kinds of line ending, but stops at the first
    // other character. After the U+3000 even the following line break and space are kept.
    for (const auto& c : cases) {
        auto r = from_toml_text<Sample>(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << "\n" << r.error();
        // The text is printed through PrintToString because blanks and line breaks would be hard
        // to tell apart in a plain message.
        EXPECT_EQ(r->title, c.title) << ::testing::PrintToString(c.text);
    }
    // A blank between the backslash and the line break is no space or tab.
    EXPECT_FALSE(from_toml_text<Sample>("title = \"\"\"a\\\u00A0\nb\"\"\"\n").has_value());
}

// A header's brackets must be followed by a key; the error points at the character found instead,
// or at the line break if the line ends there.
TEST(TomlRead, TableHeaderWithoutAKey) {
    struct Case {
        std::string text, shown_line;
        int column;
        std::string seen;
    };
    // The first text needs its length given, since a zero byte would otherwise end it after the
    // bracket. Control characters are shown as escapes. In "[[[a]]]" the first two brackets open
    // an array header, so the third is the one at fault.
    const Case cases[] = {
        {std::string("[\0", 2), std::string("[\0", 2), 2, "\\u0000"},
        {"[=", "[=", 2, "="},
        {"[[=]]\n", "[[=]]", 3, "="},
        {"title = 'x'\n  [ # c\n", "  [ # c", 5, "#"},
        {"[\n", "[", 2, "\\n"},
        {"[\u00E9]\n", "[\u00E9]", 2, "\u00E9"},
        {"[[[a]]]\n", "[[[a]]]", 3, "["},
    };
    for (const auto& c : cases) {
        // Only the case that begins with a title has its header on the second line.
        const std::string line = c.text.starts_with("title") ? "2" : "1";
        EXPECT_EQ(from_toml_text<Sample>(c.text).error(),
                  "TOML parse error at line " + line + ", column " + std::to_string(c.column) + "\n  |\n" + line +
                      " | " + c.shown_line + "\n  |" + std::string(c.column, ' ') +
                      "^\nError while parsing key: expected bare key starting character or string delimiter, saw '" +
                      c.seen + "'\n")
            << c.text;
    }
}

// Values that end before they start, or a date whose time does not start with a digit: the
// parser's own message, never its debug checks.
TEST(TomlRead, MalformedValuesFailWithAMessage) {
    struct Case {
        std::string line;
        int column;
        std::string message;
    };
    const std::string no_type = "Error while parsing value: could not determine value type";
    // An unfinished date is reported at the start of the value, column 5, because its type can't
    // be settled. Once a T has followed the date, the time is expected, so the error moves to the
    // character after it, column 16.
    const Case cases[] = {
        {"a = [1, }]", 9, no_type},
        {"a = [\u2028]", 6, no_type},
        {"a = 1979-05-27 1 ", 5, no_type},
        {"a = [1979-05-27 1]", 6, no_type},
        {"a = 1979-05-27T=07:32:00Z", 16, "Error while parsing time: expected 2-digit hour, saw '='"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_toml_text<Sample>(c.line + "\n").error(),
                  "TOML parse error at line 1, column " + std::to_string(c.column) + "\n  |\n1 | " + c.line + "\n  |" +
                      std::string(c.column, ' ') + "^\n" + c.message + "\n")
            << c.line;
    }
}

// The bytes are checked before there is any text to count lines in, so the error gives a byte
// index from 0. Nine bytes stand before the bad one. D7 opens a two-byte character, so a text that
// ends there is incomplete rather than invalid.
TEST(TomlRead, InvalidUtf8HasNoPosition) {
    auto r = from_toml_bytes<Sample>("title = \"\xff\"\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "invalid utf-8 sequence of 1 bytes from index 9\n");
    auto cut = from_toml_bytes<Sample>("title = \"\xd7");
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), "incomplete utf-8 byte sequence from index 9\n");
}

// A record with a token and an ordinary key, so that mistakes can be placed in the token's value
// or beside it.
struct Secretive {
    std::string board_token;
    std::uint64_t poll_seconds = 30;
    bool operator==(const Secretive&) const = default;
};

}  // namespace

// The unnamed namespace is closed before this and opened again after it, because RecordInfo has to
// be specialized in the namespace it belongs to.
template <>
struct RecordInfo<Secretive> {
    static constexpr std::string_view name = "Secretive";
    static constexpr auto fields =
        std::make_tuple(field("board_token", &Secretive::board_token), field("poll_seconds", &Secretive::poll_seconds));
};

namespace {

// An error normally quotes the line it is about, which here would print the token. Each line
// breaks in a different way: an open string, no quotes, text after the value, a bad escape, a
// leading digit and a second key on the line.
TEST(TomlRead, TokenNeverShowsInAnError) {
    const std::string lines[] = {
        "board_token = \"s3cr3t-tok",     "board_token = s3cr3t-tok",
        "board_token = 's3cr3t-tok' x",   "board_token = \"s3cr3t-tok\\q\"",
        "  board_token    = 5s3cr3t-tok", "board_token = \"s3cr3t-tok\" poll_seconds = 1",
    };
    for (const auto& line : lines) {
        auto r = from_toml_text<Secretive>("poll_seconds = 30\n" + line + "\n");
        ASSERT_FALSE(r.has_value()) << line;
        EXPECT_EQ(r.error().find("s3cr3t"), std::string::npos) << r.error();
        // The key stays readable, so the user still learns which setting is at fault.
        EXPECT_NE(r.error().find("board_token = <redacted>\n"), std::string::npos) << r.error();
    }
}

// Nests the token one table down, where it can also be reached by position, as the first element
// of an array, without its key being written.
struct Holder {
    Secretive remote_management;
    bool operator==(const Holder&) const = default;
};

}  // namespace

template <>
struct RecordInfo<Holder> {
    static constexpr std::string_view name = "Holder";
    static constexpr auto fields = std::make_tuple(field("remote_management", &Holder::remote_management));
};

namespace {

// Neither a value over several lines, nor a key written with escapes, nor the record's positional
// form lets a line of the token show.
TEST(TomlRead, TokenNeverShowsFromAnyLineOfItsValue) {
    const std::string texts[] = {
        "[remote_management]\nboard_token = \"\"\"\ns3cr3t-tok\"\"\" x\n",
        "[remote_management]\nboard_token = '''\nfirst line\ns3cr3t-tok''' x\n",
        "[remote_management]\nboard_token = \"\"\"\\\n    s3cr3t-tok\\q\"\"\"\n",
        "[remote_management]\nboard_token = \"\"\"\ns3cr3t-tok",
        "[remote_management]\n'board_token' = '''\ns3cr3t-tok''' x\n",
        "[remote_management]\n\"board_\\u0074oken\" = \"s3cr3t-tok\" x\n",
        "remote_management = { \"board\\u005Ftoken\" = 's3cr3t-tok', poll_seconds = x }\n",
        "remote_management = [\"s3cr3t-tok\", 30] x\n",
        "remote_management = [\"s3cr3t-tok\", \"30\"]\n",
        // The error before the token, on its line: the walk that finds the token ends there.
        "remote_management = { poll_seconds = 1 2, \"board\\u005Ftoken\" = \"s3cr3t-tok\" }\n",
        "remote_management = { poll_seconds = 1 2, \"board_token\" = \"s3cr3t-tok\" }\n",
        "x = 1 remote_management = [\"s3cr3t-tok\", 30]\n",
        "x = 1 \"remote_\\u006Danagement\" = [\"s3cr3t-tok\", 30]\n",
        "[remote_management]\npoll_seconds = 1 \"board\\u005Ftoken\" = \"s3cr3t-tok\"\n",
        "[remote_management]\npoll_seconds = 1 \"\\u0062oard_token\" = \"\"\"s3cr3t-tok\nmore\"\"\"\n",
        "[remote_management]\n\"a\".\"b\" = 1 = \"board\\u005Ftoken\" = \"s3cr3t-tok\"\n",
    };
    for (const auto& text : texts) {
        auto r = from_toml_text<Holder>(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().find("s3cr3t"), std::string::npos) << r.error();
        // Requires the mark as well, so the test would not pass merely because the error quoted no
        // line.
        EXPECT_NE(r.error().find("<redacted>"), std::string::npos) << r.error();
    }
}

}  // namespace
}  // namespace korvane::config
