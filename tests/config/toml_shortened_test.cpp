// The parser is given long strings, comments and blanks shortened: every text must read to the
// same tree, or fail with the same error, as when the parser is given all of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/toml_form.h"
#include "config/toml_prescan.h"
#include "support/toml_reading.h"

namespace korvane::config {
namespace {

using detail::Node;

using testing::reading;

// Both readings start from the same bytes and differ only in the flag, so a mismatch comes from
// the way the text was handed over, not from its contents. The label is printed only on failure
// and is the way back to the text: a place in the list or a round number.
void expect_same_reading(const std::string& text, const std::string& label) {
    EXPECT_EQ(reading(text, true), reading(text, false)) << label;
}

// The view is read only during the call, so a temporary string may be passed. A count of zero or
// less gives an empty string. A literal converted to a view ends at its first zero byte, so a part
// holding one would be cut there.
std::string repeat(std::string_view part, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += part;
    return out;
}

// At 300 bytes this is far longer than the strings of 64, 65 and 66 bytes in documents(), which
// differ by one so that an error of one byte around those lengths would show.
const std::string x = std::string(300, 'x');
// Four letters of two bytes and a space make 9 bytes but 5 characters, so this is 360 bytes and
// 200 characters. Code that mixes up the two counts gets a different column after it.
const std::string hebrew = repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", 40);  // "shalom "
// Here 6 bytes hold 5 characters, so the whole is 360 bytes and 300 characters.
const std::string latin = repeat("caf\xC3\xA9 ", 60);  // a letter the parser is given a stand-in for
// The doubled backslashes leave the escapes undecoded in the document. One round is 30 bytes of
// source text and decodes to 13 bytes of UTF-8, so 600 bytes become 260. The escaped quote in each
// round must not be taken for the end of the string.
const std::string escapes = repeat("\\u00e9\\n\\t\\\"\\\\\\U0001F600\\b\\f\\r", 20);
const std::string blanks = std::string(300, ' ');

// Built anew for each call, so a test may append to its list freely. Adding or removing a text
// changes the numbers in the failure labels after it, and also which texts the random rounds pick,
// since those take a remainder by the list's size.
std::vector<std::string> documents() {
    // A hex escape in C++ swallows every hex digit after it, so a literal has to end where the
    // next character could be one: the byte order mark stands apart from the "a" that follows it
    // for this reason. Many texts put something after the long run, because that is where a lost
    // offset shows: in the one ending in a stray b, the b is at column 308, after 5 opening
    // characters, 300 of x, a quote and a space.
    std::vector<std::string> docs = {
        // Strings that read.
        "a = \"" + x + "\"\n",
        "a = '" + x + "'\n",
        "a = \"" + escapes + "\"\nb = 1\n",
        "a = \"\\u00e9" + x + "\"\n",
        "a = \"" + hebrew + "\" # " + hebrew + "\nb = '" + latin + "'\nc\xC3\xA9 = \"" + latin + "\"\n",
        "a = \"" + x + "\" \nb = \"" + x + "\"\n\"" + x + "\" = \"" + x + "\"\n",
        "\xEF\xBB\xBF"
        "a = \"" +
            x + "\"\n",
        "a = \"" + x + "\"\r\nb = '" + x + "'\r\n",
        "a = \"" + std::string(64, 'y') + "\"\nb = \"" + std::string(65, 'y') + "\"\nc = \"" + std::string(66, 'y') +
            "\"\n",
        "a = \"" + x + "\\u0000\\u007F\"\n",
        // Faults in and after long strings.
        "a = \"" + x,
        "a = '" + x,
        "a = \"" + x + "\nb = 1\n",
        "a = '" + x + "\nb = 1\n",
        "a = \"" + x + "\\e\"\n",
        "a = \"" + x + "\\x41\"\n",
        "a = \"" + x + "\\q\"\n",
        "a = \"" + x + "\\u12\"\n",
        "a = \"" + x + "\\uD800\"\n",
        "a = \"" + x + "\\U00110000\"\n",
        "a = \"" + x + "\\",
        "a = \"" + x + "\xC3\x28" + x + "\"\n",
        "a = \"" + x + "\xC0\xAF" + x + "\"\n",
        "a = \"" + x + "\xED\xA0\x80" + x + "\"\n",
        "a = \"" + x + "\xF4\x90\x80\x80" + x + "\"\n",
        "a = '" + x + "\xFF" + x + "'\n",
        "a = \"" + x + "\x01" + x + "\"\n",
        "a = '" + x + "\x7F" + x + "'\n",
        "a = \"" + x + "\r" + x + "\"\n",
        "a = \"" + x + "\f" + x + "\"\n",
        "a = '" + x + "\v" + x + "'\n",
        "a = \"" + x + "\t" + x + "\"\n",
        "a = \"" + x + "\" b\n",
        "a = \"" + x + "\"\"\n",
        "a = '" + x + "''\n",
        "a = \"" + x + "\"\na = 1\n",
        "a = \"" + x + "\" \"" + x + "\"\n",
        "a = \"" + x + "\"\nb = \"" + x + "\" = 3\n",
        "a = \"" + x + "\", b = 1\n",
        // Multi-line strings.
        "a = \"\"\"\n" + x + "\n" + x + "\"\"\"\nb = 1\n",
        "a = \"\"\"\r\n" + x + "\r\n" + x + "\"\"\"\nb = x\n",
        "a = '''\n" + x + "\n" + x + "'''\nb = x\n",
        "a = \"\"\"" + x + "\"\"" + x + "\"" + x + "\"\"\"\"\"\nb = 1\n",
        "a = '''" + x + "''" + x + "'" + x + "''''\nb = 1\n",
        "a = \"\"\"" + x + "\"\"\"\"\"\"\nb = 1\n",
        "a = \"\"\"\"" + x + "\"\"\"\n",
        "a = \"\"\"" + x + " \\\n   " + x + "\"\"\"\n",
        "a = \"\"\"" + x + "\\\n \xE3\x80\x80" + x + "\"\"\"\n",
        "a = \"\"\"" + x + "\r" + x + "\"\"\"\n",
        "a = \"\"\"" + x + "\n" + escapes + "\n" + x,
        "a = '''" + x + "\n" + x + "\n",
        "a = \"\"\"" + x + "\n" + x + "\"\"\"\nb = 1\nb = 2\n",
        "a = '''\n" + x + "\n" + x + "''' x\n",
        "a = \"\"\"" + x + "\\  \r\n  \n\t " + x + "\\\n\"\"\"\nb = \"\"\"" + x + "\\\n" + x + "\\ \n\"\"\" x\n",
        "a = \"\"\"" + x + "\\ x" + x + "\"\"\"\n",
        "a = \"\"\"" + x + "\\  ",
        "a = \"\"\"" + x + "\\\n\r" + x + "\"\"\"\n",
        "a = \"\"\"\\\n" + x + "\"\"\"\n",
        "a = \"\"\"" + repeat("line of text \\\n  ", 40) + "\"\"\"\nb = x\n",
        "a = \"" + x + "\\ x\"\n",
        // Long number literals, read by us.
        "a = " + std::string(200, '1') + "\nb = x\n",
        "a = [" + std::string(200, '1') + ", -" + std::string(100, '9') + "] x\n",
        "a = 1." + std::string(200, '0') + "1\nb = 0x" + std::string(150, '0') + "1f\nc = 1_" + repeat("000_", 40) +
            "0\n",
        "a = " + std::string(200, '9') + " x\n",
        "a = 1979-05-27Tx:" + x + "\n",
        "a = 1" + x + "\n",
        // Keys that look like strings, strings in arrays and inline tables.
        "\"" + x + "\" = 1\n'" + x + "'.b = \"" + x + "\"\nc.\"" + x + "\" = 2\n",
        "[\"" + x + "\"]\nk = '" + x + "'\n[[t.'" + x + "']]\nk = 1\n",
        "a = [\"" + x + "\", '" + x + "', \"\"\"" + x + "\"\"\", '''" + x + "''', 99999999999999999999, 1.5]\n",
        "a = [\"" + x + "\" \"" + x + "\"]\n",
        "a = [\"" + x + "\", 1.5, 1979-05-27T07:32:00Z, 9223372036854775808]\n",
        "t = { x = \"" + x + "\", y = 2 }\n",
        "t = { x = \"" + x + "\", x = 1 }\n",
        "t = { x = \"" + x + "\", y = \"" + x + "\", z = [\"" + x + "\"] } # " + x + "\n",
        "t = { x = \"" + x + "\", y = 2 } z\n",
        "a = \"" + x + "\"\n[a]\n",
        "a.b = \"" + x + "\"\na = 1\n",
        "board_token = \"" + x + "\\q\"\n",
        "board_token = \"s3cr3t" + x + "\" b\n",
        // Comments.
        "# " + x + "\na = 1\nb = = 2\n",
        "# " + hebrew + "\na = 1 # " + x + "\nb = x\n",
        "# " + x + "\x01" + x + "\na = 1\n",
        "# " + x + "\r" + x + "\na = 1\n",
        "# " + x + "\xC3" + x + "\na = 1\n",
        "a = 1 # " + x + "\x7F\n",
        "a = [ # " + x + "\n 1, # " + x + "\n 2 ] # " + x + "\nb = x\n",
        "a = 1 # " + x,
        // Blanks and lines of nothing.
        "a =" + blanks + "1" + blanks + "\n" + blanks + "b" + blanks + "=" + blanks + "x\n",
        "a = 1979-05-27" + blanks + "07:32:00\n",
        "a = 1979-05-27  07:32:00\n",
        "a = 1979-05-27 07:32:00" + blanks + "\nb = 1979-05-27 " + blanks + "07\n",
        "[" + blanks + "a" + blanks + "." + blanks + "b" + blanks + "]" + blanks + "\nk = 1\n",
        "[" + blanks + "[a]]\n",
        "[[" + blanks + "a" + blanks + "]]" + blanks + "\nk = [" + blanks + "1" + blanks + "," + blanks + "]\n",
        "t = {" + blanks + "a = 1," + blanks + "b = 2" + blanks + "}\n",
        repeat("\n", 300) + "a = 1\n" + repeat("\n", 300) + "b = = 1\n",
        repeat("  # c\n", 100) + repeat("\r\n", 100) + "a = \"" + x + "\" x\n",
        repeat("\n", 200) + "\r" + repeat("\n", 200) + "a = 1\n",
        repeat("\n", 200) + "#\x01\n" + repeat("\n", 200) + "a = 1\n",
        "a = [" + repeat("\n", 200) + "1," + repeat("  # c\n", 100) + "2" + repeat("\n", 200) + "]\nb = 1\nb = 2\n",
        "a = [" + repeat("\n", 200) + "1" + repeat("\n", 200) + "2]\n",
        "a = 1" + repeat("\n", 200),
        "a = \"\"\"" + repeat("\n", 300) + "\"\"\"\nb = " + repeat("\n", 300) + "1\n",
        repeat("\t", 300) + "a = 1\n" + blanks + "\n" + blanks + "b = 1" + blanks + "= 2\n",
        // The costliest shapes, small.
        repeat("k = 1979-05-27T07:32:00.999999-07:00\n", 3) + "p = '" + x + "'\n",
        "k = \"" + escapes + "\"\nk = 1\n",
        "a = [" + repeat("1.5e300, ", 50) + "]\np = '" + x + "'\n",
        x + " = 1\n" + x + "y = \"" + x + "\"\n",
    };
    // A letter given a stand-in at each place near where a long string's run is cut, with the same
    // letter after it in a key, where the parser must be given its stand-in too.
    for (const std::string quote : {"\"", "'", "\"\"\"", "'''"})
        for (std::size_t at = 0; at < 5; ++at)
            docs.push_back("a = " + quote + x.substr(0, at) + "\xC2\xB0" + x + quote + "\nb\xC2\xB0 = 1\n");
    // The loop above has added twenty texts, four quote styles by five offsets. With offset 2 and
    // a double quote, the string starts with two x, then the two-byte letter, then 300 more x.
    return docs;
}

// The fuzzers' seed texts of configurations and day files.
std::vector<std::string> corpus() {
    std::vector<std::string> texts;
    // Both folders go into one list, with nothing to tell afterwards which of them a text came
    // from.
    for (const char* kind : {"config_toml", "day_file"}) {
        const auto dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fuzz/corpus" / kind;
        // A missing folder throws here, so the test fails instead of passing with fewer texts. The
        // order of entries is unspecified, so a seed's number in a label holds for that run only.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Binary mode keeps carriage returns and stray bytes as they are on disk; a text mode
            // that turns CRLF into LF would remove cases worth reading.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            // Copies the file in one go. An empty file inserts nothing and sets the stream's fail
            // bit, but str() still returns an empty text, which is a valid document to compare.
            bytes << in.rdbuf();
            texts.push_back(bytes.str());
        }
    }
    return texts;
}

TEST(TomlShortened, EveryTextReadsAsWhenTheParserIsGivenAllOfIt) {
    auto docs = documents();
    const auto seeds = corpus();
    // Not fatal, so the built-in documents are still compared when no seed was found.
    EXPECT_FALSE(seeds.empty());
    // Seeds go after the built-in texts, so a label number below the size of documents() is simply
    // a place in that list.
    docs.insert(docs.end(), seeds.begin(), seeds.end());
    for (std::size_t i = 0; i < docs.size(); ++i) expect_same_reading(docs[i], "document " + std::to_string(i));
}

// The same texts with bytes changed, inserted or dropped at random places (a fixed seed).
TEST(TomlShortened, ChangedTextsReadAsWhenTheParserIsGivenAllOfThem) {
    auto docs = documents();
    const auto seeds = corpus();
    docs.insert(docs.end(), seeds.begin(), seeds.end());
    // The standard fixes this generator's output for a given seed. Plain remainders are used below
    // because the standard distributions may give different numbers in different libraries.
    std::mt19937 random(20240601);
    // Mostly bytes that mean something to TOML, plus two control bytes and pieces of UTF-8: C3 and
    // D7 begin a two-byte letter and A9 continues one, so one change can break a letter or
    // complete it. A zero byte added here would end the view at that point.
    constexpr std::string_view bytes = "\"'\\\n\r\t #=[]{},.ux0\x01\x7F\xC3\xA9\xD7";
    for (int round = 0; round < 4000; ++round) {
        // A copy, so changes do not pile up from round to round.
        std::string text = docs[random() % docs.size()];
        // One to three changes. Dropping bytes can leave nothing, and the test for an empty text
        // must come before the remainder by its size below, which would otherwise divide by zero.
        for (int change = 1 + static_cast<int>(random() % 3); change > 0 && !text.empty(); --change) {
            // Always the place of an existing byte, so an insertion goes in front of one and never
            // at the very end.
            const std::size_t at = random() % text.size();
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
                case 0: text[at] = byte; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
                // Drops one to four bytes; erase stops at the end of the text, so asking for four
                // at the last byte removes just that one.
                default: text.erase(at, 1 + random() % 4);
            }
        }
        expect_same_reading(text, "round " + std::to_string(round));
        // Stops at the first round that differs, so its number stands out instead of being
        // followed by many reports with the same cause.
        if (::testing::Test::HasFailure()) break;
    }
}

// What the parser is still given of texts that are mostly one long run.
TEST(TomlShortened, TheParserIsGivenFewBytesOfLongRuns) {
    // 4194304 bytes. The repeated shapes divide it by the length of their part, so each comes
    // close to this size: lines of 101 bytes give 41527 lines, 4194227 bytes.
    const std::size_t size = 4u << 20;
    const std::string long_x(size, 'x');
    const std::string shapes[] = {
        "a = \"" + long_x + "\"\n",
        "a = '" + long_x + "'\n",
        "a = \"\"\"\n" + repeat(std::string(100, 'x') + "\n", static_cast<int>(size / 101)) + "\"\"\"\n",
        "a = '''" + repeat(std::string(100, 'x') + "\r\n", static_cast<int>(size / 102)) + "'''\n",
        "a = \"" + repeat("\\u00e9", static_cast<int>(size / 6)) + "\"\n",
        "a = \"\"\"" + repeat(std::string(100, 'x') + "\\\n  ", static_cast<int>(size / 104)) + "\"\"\"\n",
        "a = " + std::string(size, '1') + "\n",
        "# " + long_x + "\na = 1\n",
        "a =" + std::string(size, ' ') + "1\n",
        repeat("# a comment\n\n", static_cast<int>(size / 13)) + "a = 1\n",
        "a = [" + repeat("\n", static_cast<int>(size)) + "1]\n",
    };
    for (const auto& shape : shapes) {
        const auto prepared = detail::prepare_toml(shape);
        // Fatal, because the next line dereferences the text. The message takes only the first 20
        // bytes of the shape, which is enough to tell its kind without printing megabytes.
        ASSERT_TRUE(prepared.text.has_value()) << shape.substr(0, 20);
        // The bound does not depend on the input's size. Keeping even one byte for each of the
        // 41527 lines would break it, so runs of lines must shrink as well as runs of characters.
        EXPECT_LT(prepared.text->size(), 200u) << shape.substr(0, 20);
        EXPECT_FALSE(prepared.fault.has_value());
        EXPECT_FALSE(prepared.shifts.empty());
    }
    // Having few bytes to parse must not show in the result: the tree has to carry the whole value
    // and the places of the full text.
    auto tree = detail::parse_toml_tree(shapes[0]);
    ASSERT_TRUE(tree.has_value());
    // Guards the index used in the next two checks.
    ASSERT_EQ(tree->entries.size(), 1u);
    EXPECT_EQ(tree->entries[0].second.text, long_x);
    // The end is one past the closing quote, counted from 1: 5 characters up to and including the
    // opening quote, the value, and the closing quote make size + 6, so the next column is size +
    // 7, here 4194311.
    EXPECT_EQ(tree->entries[0].second.span.end, (SourcePos{1, static_cast<std::uint32_t>(size + 7)}));
}

}  // namespace
}  // namespace korvane::config
