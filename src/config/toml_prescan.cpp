#include "config/toml_prescan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "core/unicode.h"

namespace korvane::config::detail {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Runs of text longer than this that the parser reads as a shorter one (a string's characters,
// a comment, blanks) reach it shortened: it spends tens of nanoseconds on every byte.
constexpr std::size_t long_run = 64;

// The parser's own limit of nested arrays and inline tables: it refuses a deeper value itself.
constexpr int max_nesting = 256;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_bare_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

bool is_key_start(char c) {
    return is_bare_key_char(c) || c == '"' || c == '\'';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool ends_value(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',' || c == ']' ||
           c == '}' || c == '#';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct CodePoint {
    char32_t value = 0;
    std::size_t size = 0;  // 0: not a valid UTF-8 sequence
};

CodePoint decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t size = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + size > text.size()) return {};
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, size};
}

// Characters (Latin-1 and Cyrillic letters, CJK punctuation, some Hiragana and Hebrew presentation
// forms among them) for which toml++ 3.3's table of non-ASCII white space reaches an unreachable
// branch. None of them is white space, so any other character that is none serves in their place.
bool unclassifiable(char32_t c) {
    return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) || (c >= 0xFB26 && c <= 0xFEFE);
}

// The stand-ins: private-use and CJK code points, none of them white space or special to TOML,
// and all in the Basic Multilingual Plane, so "\uXXXX" escapes keep their length.
constexpr std::pair<char32_t, char32_t> stand_in_ranges[] = {
    {0xE000, 0xF8FF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0x3400, 0x4DBF}};

// The parser's white space beyond space and tab: after "[" it reports these itself.
bool is_unicode_blank(char32_t c) {
    return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Line breaks beyond "\n" that the parser also takes for the end of a value.
bool is_unicode_line_break(char32_t c) {
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a value ends at `at` as the parser reads it: at white space of its kinds, a comma, a
// closing bracket or brace, or a comment.
bool ends_value_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    if (ends_value(text[at])) return true;
    if (static_cast<unsigned char>(text[at]) < 0x80) return false;
    const CodePoint cp = decode(text, at);
    return cp.size != 0 && (is_unicode_blank(cp.value) || is_unicode_line_break(cp.value));
}

std::string without_underscores(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

// Ten characters the parser takes for a date that a time may follow after a space: digits with
// "-" at the fifth and eighth place, and nothing that makes a number or a time of them ("+", ".",
// ":", "t", "z", an "e" before any "-", or "b", "o", "x" after a leading "0"). Underscores are not
// counted.
bool date_shaped(std::string_view token) {
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < token.size() && chars.size() <= 10;) {
        const CodePoint cp = decode(token, i);
        if (cp.size == 0) return false;
        if (cp.value != '_') chars.push_back(cp.value);
        i += cp.size;
    }
    if (chars.size() != 10 || chars[0] < '0' || chars[0] > '9' || chars[4] != '-' || chars[7] != '-') return false;
    bool minus = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i] >= 'A' && chars[i] <= 'Z' ? chars[i] + 32 : chars[i];
        if (c == '+' || c == '.' || c == ':' || c == 't' || c == 'z') return false;
        if (c == 'e' && i > 0 && !minus) return false;
        if ((c == 'b' || c == 'o' || c == 'x') && i == 1 && chars[0] == '0') return false;
        minus = minus || c == '-';
    }
    return true;
}

// "YYYY-MM-DD", a day of the calendar.
bool is_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(text[i])) return false;
    const int year = std::atoi(std::string(text.substr(0, 4)).c_str());
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= (month == 2 && !leap ? 28 : days[month - 1]);
}

constexpr std::string_view no_value_type = "Error while parsing value: could not determine value type";

// A character as the parser names it in its messages.
std::string seen_text(std::string_view text, std::size_t at, CodePoint cp) {
    static constexpr std::string_view named[] = {"\\b", "\\t", "\\n", "\\u000B", "\\f", "\\r"};
    if (cp.value >= 0x08 && cp.value <= 0x0D) return std::string(named[cp.value - 0x08]);
    if (cp.value < 0x20 || cp.value == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp.value));
        return buf;
    }
    return std::string(text.substr(at, cp.size));
}

// A key's text as the parser reads it, for comparison with a few ASCII names; nothing when it
// is not one of them.
std::optional<std::string> key_name(std::string_view raw) {
    if (raw.empty() || raw.size() > 200) return std::nullopt;
    if (raw.front() == '\'') return std::string(raw.substr(1, raw.size() - 2));
    if (raw.front() != '"') return std::string(raw);
    std::string out;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        const char e = raw[++i];
        if (e != 'u' && e != 'U') {
            out += e;  // only the letters of a name matter here
            continue;
        }
        const std::size_t digits = e == 'u' ? 4 : 8;
        char32_t value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
            const int h = i + k < raw.size() ? hex_value(raw[i + k]) : -1;
            if (h < 0) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(h);
        }
        if (value > 0x10FFFF) return std::nullopt;
        append_utf8(out, value);
        i += digits;
    }
    return out;
}

// The walk over the text. It follows the parser closely enough to know where keys, strings and
// values stand, and stops wherever the parser certainly stops with an error of its own, so
// nothing it skips can reach the parser.
class Scanner {
public:
    struct Escape {
        std::size_t digits_at;
        std::size_t digits;
        char32_t value;
    };
    // A bare value; one with a message is a fault the parser's debug build must not read, given to
    // it as a string in its place like a literal of ours.
    struct Token {
        std::size_t at, size;
        std::size_t fault_at = 0;
        std::string message;
    };
    struct Secret {
        std::size_t key_end, value_end;
    };
    // The parser's text ends where it stands.
    struct Fault {
        std::size_t at;
        std::string message;
    };
    struct Patch {
        std::size_t at, size;
        char replacement;
    };

    // A part of the text the parser need not see: its reading is known without it.
    struct Cut {
        std::size_t at, end;
    };
    // A string value read by us, given to the parser shortened.
    struct LongString {
        std::size_t at, end;
        std::string value;
    };

    // `find_secrets`: also note where secret values stand (for error texts only). `shorten`: note
    // the long runs of text that the parser can be given shortened.
    explicit Scanner(std::string_view text, bool find_secrets = false, bool shorten = false)
        : s_(text), find_secrets_(find_secrets), shorten_(shorten) {}

    void run() {
        if (s_.starts_with(byte_order_mark)) i_ = byte_order_mark.size();
        filler_lines();
        int table_parts = 0;
        int headers = 0;
        while (!at_end()) {
            skip_blanks();
            if (at_end()) return;
            const char c = s_[i_];
            if (c == '\n' || c == '\r') {
                if (!line_break()) return;
                filler_lines();
            } else if (c == '#') {
                skip_comment();
            } else if (c == '[') {
                if (++headers > max_table_headers) {
                    fail_at(i_, "the text has more than " + std::to_string(max_table_headers) + " table headers");
                    return;
                }
                if (!table_header(table_parts)) return;
            } else if (is_key_start(c)) {
                if (!key_value(table_parts, table_) || !line_end()) return;
            } else {
                return;
            }
        }
    }

    std::vector<Escape> escapes;
    std::vector<Token> tokens;
    std::vector<Secret> secrets;
    std::optional<Fault> fault;
    std::vector<Patch> patches;
    // Non-ASCII blanks that TOML keeps after a line-ending backslash and the parser would trim.
    std::vector<std::size_t> kept_blanks;
    // In text order, none inside another.
    std::vector<Cut> cuts;
    std::vector<LongString> long_strings;
    // Where the walk ended: the text's size when it went through.
    std::size_t stopped_at() const { return i_; }

private:
    struct Key {
        int parts = 0;
        std::size_t last_begin = 0, end = 0;
    };

    // A table as the parser's lookups see it: in which of its searched lists it stands, and where.
    // Tables are told apart by their parent and their name; an inline table, closed to any later
    // key, gets an identity of its own only.
    struct Table {
        enum class Kind { dotted, implicit, defined, array } kind;
        std::uint32_t index = 0;  // in the list of its kind
        std::uint32_t id = 0;     // an array's: of its last element
    };
    static std::string child_key(std::uint32_t parent, std::string_view name) {
        std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
        key += name;
        return key;
    }
    // The key's text as the parser reads it: the identity of a table.
    std::string part_name(std::pair<std::size_t, std::size_t> part) const {
        const std::string_view raw = s_.substr(part.first, part.second - part.first);
        if (raw.front() == '\'') return std::string(raw.substr(1, raw.size() - 2));
        if (raw.front() != '"') return std::string(raw);
        std::string out;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 2 >= raw.size()) {
                out += raw[i];
                continue;
            }
            const char e = raw[++i];
            const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
            if (digits == 0) {
                constexpr std::string_view from = "btnfr", to = "\b\t\n\f\r";
                const auto at = from.find(e);
                out += at == std::string_view::npos ? e : to[at];
                continue;
            }
            char32_t value = 0;
            for (std::size_t k = 1; k <= digits && i + k < raw.size(); ++k)
                value = value * 16 + static_cast<char32_t>(std::max(hex_value(raw[i + k]), 0));
            append_utf8(out, value);
            i += digits;
        }
        return out;
    }
    Table& make_table(std::uint32_t parent, std::string_view name, Table::Kind kind) {
        std::uint32_t index = 0;
        if (kind == Table::Kind::dotted) index = dotted_tables_++;
        if (kind == Table::Kind::implicit) index = implicit_tables_++;
        if (kind == Table::Kind::array) index = table_arrays_++;
        return tables_[child_key(parent, name)] = Table{kind, index, ++last_id_};
    }
    Table* find_table(std::uint32_t parent, const std::string& name) {
        auto it = tables_.find(child_key(parent, name));
        return it == tables_.end() ? nullptr : &it->second;
    }
    // After a lookup that passed `entries` entries of the lists, or a table made: whether the
    // parser may go on.
    bool account(std::size_t at, std::uint64_t entries) {
        searches_ += entries;
        if (dotted_tables_ + implicit_tables_ > static_cast<std::uint32_t>(max_made_tables))
            return fail_at(at, "the text's dotted keys and table headers make more than " +
                                   std::to_string(max_made_tables) + " tables");
        if (searches_ > max_table_searches)
            return fail_at(at, "the text's dotted keys and table headers search their tables more than " +
                                   std::to_string(max_table_searches) + " times");
        return true;
    }
    // The header's parts from the root: each parent found or made as an implicit table, the last
    // one defined or a new element of its array. Where the parser fails the walk does too, later.
    bool header_tables(bool array) {
        std::uint32_t parent = 0;
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            const std::string name = part_name(parts_[p]);
            Table* table = find_table(parent, name);
            const bool last = p + 1 == parts_.size();
            std::uint64_t entries = 0;
            if (!table) {
                table = &make_table(parent, name,
                                    last ? (array ? Table::Kind::array : Table::Kind::defined) : Table::Kind::implicit);
                if (last && array) table->id = ++last_id_;
            } else if (table->kind == Table::Kind::array) {
                entries = table->index + 1;
                if (last) table->id = ++last_id_;
            } else if (last && table->kind == Table::Kind::implicit) {
                entries = implicit_tables_;
                table->kind = Table::Kind::defined;
            }
            if (!account(parts_[p].first, entries)) return false;
            parent = table->id;
        }
        table_ = parent;
        return true;
    }
    // A dotted key's parents under the table `parent`.
    bool dotted_tables(std::uint32_t parent) {
        for (std::size_t p = 0; p + 1 < parts_.size(); ++p) {
            const std::string name = part_name(parts_[p]);
            Table* table = find_table(parent, name);
            std::uint64_t entries = 0;
            if (!table) {
                table = &make_table(parent, name, Table::Kind::dotted);
            } else if (table->kind == Table::Kind::dotted) {
                entries = table->index + 1;
            } else {
                entries = dotted_tables_ + (table->kind == Table::Kind::implicit ? table->index + 1 : implicit_tables_);
            }
            if (!account(parts_[p].first, entries)) return false;
            parent = table->id;
        }
        return true;
    }

    bool at_end() const { return i_ >= s_.size(); }
    void skip_blanks() {
        const std::size_t begin = i_;
        while (!at_end() && is_blank(s_[i_])) ++i_;
        // Three blanks read as any more do (a date and a time are apart at two; at the end of the
        // text the parser names the last one's place).
        if (shorten_ && i_ - begin > long_run) cuts.push_back({begin + 2, i_ - 1});
    }
    // "\n" or "\r\n"; the parser refuses a carriage return alone.
    bool line_break() {
        if (s_[i_] == '\r') ++i_;
        if (at_end() || s_[i_] != '\n') return false;
        ++i_;
        return true;
    }
    void skip_comment() {
        if (shorten_) {
            // The last character is kept: at the end of the text the parser names its place.
            std::size_t last = i_;
            const std::size_t end = clean_comment_end(i_, &last);
            if (last - i_ > long_run) cuts.push_back({i_ + 1, last});
            i_ = end;
        }
        while (!at_end() && s_[i_] != '\n') ++i_;
    }
    // From a comment's "#" to its line break, or to the first character the parser may refuse
    // there; `last`, when given, is set to where the last character before that starts.
    std::size_t clean_comment_end(std::size_t at, std::size_t* last = nullptr) const {
        ++at;
        while (at < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[at]);
            std::size_t size = 0;
            if (c == '\t' || (c >= 0x20 && c < 0x7F))
                size = 1;
            else if (c >= 0x80)
                size = decode(s_, at).size;
            if (size == 0) break;
            if (last) *last = at;
            at += size;
        }
        return at;
    }
    // At the start of a line: the lines that follow of blanks and comments only, ended by "\n" or
    // "\r\n", which the parser reads as it reads none.
    void filler_lines() {
        if (!shorten_) return;
        // The last line is kept: at the end of the text the parser names the place of its end.
        std::size_t at = i_, end = i_;
        while (at < s_.size()) {
            const std::size_t line = at;
            while (at < s_.size() && is_blank(s_[at])) ++at;
            if (at < s_.size() && s_[at] == '#') at = clean_comment_end(at);
            if (at < s_.size() && s_[at] == '\n') {
                ++at;
            } else if (at + 1 < s_.size() && s_[at] == '\r' && s_[at + 1] == '\n') {
                at += 2;
            } else {
                break;
            }
            end = line;
        }
        if (end - i_ > long_run) {
            cuts.push_back({i_, end});
            i_ = end;
        }
    }
    bool fail_at(std::size_t at, std::string message) {
        fault = Fault{at, std::move(message)};
        return false;
    }
    // A character the parser's debug build must not see where it stands: one that fails the same
    // way in its place. The walk ends there, as the parser does.
    bool patch(std::size_t at, char replacement) {
        const CodePoint cp = decode(s_, at);
        patches.push_back({at, cp.size ? cp.size : 1, replacement});
        return false;
    }

    bool line_end() {
        skip_blanks();
        if (at_end() || s_[i_] == '\n' || s_[i_] == '\r') return true;
        if (s_[i_] != '#') return false;
        skip_comment();
        return true;
    }

    bool table_header(int& table_parts) {
        ++i_;
        const std::size_t after_bracket = i_;
        skip_blanks();
        const bool array = !at_end() && s_[i_] == '[' && i_ == after_bracket;
        if (array) {
            ++i_;
            skip_blanks();
        }
        if (at_end()) return false;
        if (!is_key_start(s_[i_])) {
            // The parser would take this character for the start of the key it expects.
            const CodePoint cp = decode(s_, i_);
            const bool second_bracket_after_blank = s_[i_] == '[' && !array;
            if (s_[i_] == ']' || second_bracket_after_blank || cp.size == 0 || is_unicode_blank(cp.value)) return false;
            return fail_at(i_,
                           "Error while parsing key: expected bare key starting character or string delimiter, saw '" +
                               seen_text(s_, i_, cp) + "'");
        }
        Key key;
        parts_.clear();
        if (!read_key(0, key) || !header_tables(array)) return false;
        if (at_end() || s_[i_] != ']') return false;
        ++i_;
        if (array) {
            if (at_end() || s_[i_] != ']') return false;
            ++i_;
        }
        table_parts = key.parts;
        return line_end();
    }

    // A key of one or more parts; `base` parts stand before it.
    bool read_key(int base, Key& key) {
        for (;;) {
            skip_blanks();
            if (at_end() || !is_key_start(s_[i_])) return false;
            if (base + ++key.parts > max_key_parts)
                return fail_at(
                    i_, "a dotted key or table header has more than " + std::to_string(max_key_parts) + " parts");
            key.last_begin = i_;
            const char c = s_[i_];
            if (is_bare_key_char(c)) {
                while (!at_end() && is_bare_key_char(s_[i_])) ++i_;
            } else if (s_.substr(i_, 3) == std::string(3, c) || !one_line_string(c)) {
                return false;  // a multi-line string is no key
            }
            key.end = i_;
            key_bytes_ += key.end - key.last_begin;
            if (key_bytes_ > max_key_bytes)
                return fail_at(key.last_begin,
                               "the text's keys are longer than " + std::to_string(max_key_bytes) + " bytes together");
            parts_.emplace_back(key.last_begin, key.end);
            skip_blanks();
            if (at_end() || s_[i_] != '.') return true;
            ++i_;
        }
    }

    // A key and its value in the table `table`.
    bool key_value(int base, std::uint32_t table) {
        Key key;
        parts_.clear();
        if (!read_key(base, key) || !dotted_tables(table)) return false;
        if (at_end() || s_[i_] != '=') return false;
        ++i_;
        skip_blanks();
        const std::size_t value_begin = i_;
        const bool read = value(base + key.parts);
        // A value that fails (an unterminated string) is secret as far as the walk got.
        if (find_secrets_) {
            if (auto name = key_name(s_.substr(key.last_begin, key.end - key.last_begin))) {
                if (*name == "board_token" ||
                    (*name == "remote_management" && value_begin < s_.size() && s_[value_begin] == '['))
                    secrets.push_back({key.end, i_});
            }
        }
        return read;
    }

    bool value(int parts) {
        if (at_end()) return false;
        if (++values_ > max_values)
            return fail_at(i_, "the text has more than " + std::to_string(max_values) + " values");
        const char c = s_[i_];
        if (c == '"' || c == '\'') {
            const bool multi_line = s_.substr(i_, 3) == std::string(3, c);
            if (shorten_) long_string(multi_line);
            return multi_line ? multi_line_string(c) : one_line_string(c);
        }
        if (c == '[') return array(parts);
        if (c == '{') return inline_table(parts);
        return bare_value();
    }

    // A number, boolean, date or time: up to the first character that ends a value.
    bool bare_value() {
        const std::size_t begin = i_;
        auto run = [&] {
            while (!at_end() && !ends_value_at(s_, i_)) ++i_;
        };
        run();
        if (i_ == begin) return false;
        // A date, a space and a time are one value. The parser's debug build checks that a single
        // digit after such a space does not end the value.
        if (date_shaped(s_.substr(begin, i_ - begin)) && i_ + 1 < s_.size() && s_[i_] == ' ' && is_digit(s_[i_ + 1])) {
            if (ends_value_at(s_, i_ + 2)) {
                tokens.push_back({begin, i_ - begin, begin, std::string(no_value_type)});
                return true;
            }
            ++i_;
            run();
        }
        // A date-time whose time does not start with a digit.
        const std::string_view token = s_.substr(begin, i_ - begin);
        if (token.size() > 11 && (token[10] == 'T' || token[10] == 't') && !is_digit(token[11]) &&
            token.find(':') != std::string_view::npos && is_date(token.substr(0, 10))) {
            const std::size_t at = begin + 11;
            tokens.push_back(
                {begin, token.size(), at,
                 "Error while parsing time: expected 2-digit hour, saw '" + seen_text(s_, at, decode(s_, at)) + "'"});
            return true;
        }
        tokens.push_back({begin, i_ - begin});
        return true;
    }

    bool array(int parts) {
        if (++nesting_ > max_nesting) return false;
        ++i_;
        for (bool after_value = false;;) {
            while (!at_end()) {
                const char c = s_[i_];
                if (is_blank(c)) {
                    skip_blanks();
                } else if (c == '#') {
                    skip_comment();
                } else if (c != '\n' && c != '\r') {
                    break;
                } else if (!line_break()) {
                    return false;
                } else {
                    filler_lines();
                }
            }
            if (at_end()) return false;
            if (s_[i_] == ']') {
                ++i_;
                --nesting_;
                return true;
            }
            if (s_[i_] == ',') {
                if (!after_value) return false;
                after_value = false;
                ++i_;
                continue;
            }
            if (after_value) return false;
            // The parser's debug build checks that an element does not start with what ends one;
            // in its place "=" fails with the same message.
            if (s_[i_] == '}' || is_unicode_line_break(decode(s_, i_).value)) return patch(i_, '=');
            if (!value(parts)) return false;
            after_value = true;
        }
    }

    bool inline_table(int parts) {
        if (++nesting_ > max_nesting) return false;
        ++i_;
        const std::uint32_t table = ++last_id_;
        for (;;) {
            skip_blanks();
            if (at_end()) return false;
            const char c = s_[i_];
            if (c == '}') {
                ++i_;
                --nesting_;
                return true;
            }
            if (c == ',') {
                ++i_;
            } else if (!is_key_start(c) || !key_value(parts, table)) {
                return false;
            }
        }
    }

    // How the parser reads a part of a string.
    enum class Unit {
        read,     // a character, escape, line break or run of quotes in the text
        closed,   // the closing quotes
        refused,  // a fault the parser reports there
        unknown,  // what we do not read ourselves (a line-ending backslash)
    };

    // A string value at `i_` read as the parser reads it, up to its end or its first fault: when
    // that is long, all of it but its first two and its last character or escape is cut from the
    // parser's text, and a string that closes there is read by us. The parser then reads the same
    // characters after the cut as it would have: the cut starts after a character that is no
    // quote and ends before a whole character, escape or line break; it looks three characters
    // ahead for the kind of string, and at the end of the text it names the last character's place.
    void long_string(bool multi_line) {
        const char quote = s_[i_];
        std::size_t body = i_ + (multi_line ? 3 : 1);
        // The parser drops a line break right after the opening quotes.
        if (multi_line && body < s_.size() && s_[body] == '\n')
            ++body;
        else if (multi_line && body + 1 < s_.size() && s_[body] == '\r' && s_[body + 1] == '\n')
            body += 2;
        // The end of the second unit or a later one that is no quote nor line-ending backslash.
        std::size_t kept = std::string::npos;
        std::size_t last = 0;  // where the last unit read starts
        std::size_t at = body, end = 0;
        Unit unit = Unit::read;
        for (int units = 1;; ++units) {
            if (kept != std::string::npos) {
                // Characters that stand for themselves, many at a time.
                const std::size_t from = at;
                while (at < s_.size() && plain_in_string(s_[at], quote)) ++at;
                if (at > from) last = at - 1;
            }
            const std::size_t begin = at;
            unit = string_unit(quote, multi_line, at, nullptr, end);
            if (unit != Unit::read) break;
            last = begin;
            const bool line_ending = s_[begin] == '\\' && quote == '"' && multi_line &&
                                     (is_blank(s_[begin + 1]) || s_[begin + 1] == '\n' || s_[begin + 1] == '\r');
            if (kept == std::string::npos && units >= 2 && s_[begin] != quote && !line_ending) kept = at;
        }
        if (unit == Unit::unknown || kept == std::string::npos || last < kept || last - kept <= long_run) return;
        cuts.push_back({kept, last});
        string_cut_ = cuts.back();
        if (unit != Unit::closed) return;
        std::string value;
        value.reserve(at - body);
        for (std::size_t read = body; read < at;) {
            const std::size_t from = read;
            while (read < at && plain_in_string(s_[read], quote)) ++read;
            value.append(s_.substr(from, read - from));
            if (read < at) string_unit(quote, multi_line, read, &value, end);
        }
        if (multi_line) value.append(end - at - 3, quote);  // up to two quotes before the closing three
        long_strings.push_back({i_, end, std::move(value)});
    }

    // Within a string: over the part cut from the parser's text, read already.
    void skip_cut() {
        if (i_ == string_cut_.at) i_ = string_cut_.end;
    }

    static bool plain_in_string(char c, char quote) {
        return (c >= 0x20 && c < 0x7F && c != quote && c != '\\') || c == '\t';
    }

    // One unit of a string at `at`, added to `out`. At the closing quotes `at` stays before them
    // and `end` is set after them.
    Unit string_unit(char quote, bool multi_line, std::size_t& at, std::string* out, std::size_t& end) const {
        if (at >= s_.size()) return Unit::refused;
        const auto c = static_cast<unsigned char>(s_[at]);
        if (c == static_cast<unsigned char>(quote)) {
            std::size_t run = 0;
            while (at + run < s_.size() && s_[at + run] == quote) ++run;
            if (!multi_line || (run >= 3 && run <= 5)) {
                end = at + (multi_line ? run : 1);
                return Unit::closed;
            }
            if (run > 2) return Unit::unknown;
            if (out) out->append(run, quote);
            at += run;
            return Unit::read;
        }
        if (c == '\\' && quote == '"') return escape_unit(multi_line, at, out);
        if (multi_line && c == '\n') {
            if (out) *out += '\n';
            ++at;
            return Unit::read;
        }
        if (multi_line && c == '\r' && at + 1 < s_.size() && s_[at + 1] == '\n') {
            if (out) *out += '\n';
            at += 2;
            return Unit::read;
        }
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            if (out) *out += static_cast<char>(c);
            ++at;
            return Unit::read;
        }
        if (c < 0x80) return Unit::refused;  // a control character
        const CodePoint cp = decode(s_, at);
        if (cp.size == 0) return Unit::unknown;
        if (out) out->append(s_.substr(at, cp.size));
        at += cp.size;
        return Unit::read;
    }

    // At a backslash of a basic string.
    Unit escape_unit(bool multi_line, std::size_t& at, std::string* out) const {
        if (at + 1 >= s_.size()) return Unit::refused;
        const char e = s_[at + 1];
        constexpr std::string_view named = "bfnrt\"\\", meant = "\b\f\n\r\t\"\\";
        if (const auto k = named.find(e); k != std::string_view::npos) {
            if (out) *out += meant[k];
            at += 2;
            return Unit::read;
        }
        if (multi_line && (is_blank(e) || e == '\n' || e == '\r')) {
            // A line-ending backslash: blanks, a line break, then every blank and line break.
            std::size_t next = at + 1;
            while (next < s_.size() && is_blank(s_[next])) ++next;
            if (next >= s_.size() || (s_[next] != '\n' && s_[next] != '\r')) return Unit::refused;
            for (;;) {
                if (next < s_.size() && (is_blank(s_[next]) || s_[next] == '\n'))
                    ++next;
                else if (next + 1 < s_.size() && s_[next] == '\r' && s_[next + 1] == '\n')
                    next += 2;
                else
                    break;
            }
            // The parser trims blanks that TOML keeps there.
            if (next < s_.size() && is_unicode_blank(decode(s_, next).value)) return Unit::unknown;
            at = next;
            return Unit::read;
        }
        if (e != 'u' && e != 'U') return Unit::refused;
        const std::size_t digits = e == 'u' ? 4 : 8;
        char32_t value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const int h = at + 2 + k < s_.size() ? hex_value(s_[at + 2 + k]) : -1;
            if (h < 0) return Unit::refused;
            value = value * 16 + static_cast<char32_t>(h);
        }
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Unit::refused;
        if (out) append_utf8(*out, value);
        at += 2 + digits;
        return Unit::read;
    }

    // After a line-ending backslash TOML trims spaces, tabs and line breaks; the parser trims its
    // other blanks too, so the first of those is noted to reach the parser as a stand-in.
    void line_ending_backslash() {
        std::size_t at = i_;
        while (at < s_.size() && is_blank(s_[at])) ++at;
        if (at >= s_.size() || (s_[at] != '\n' && s_[at] != '\r')) return;  // the parser reports it
        for (;;) {
            if (at < s_.size() && (is_blank(s_[at]) || s_[at] == '\n')) {
                ++at;
            } else if (at + 1 < s_.size() && s_[at] == '\r' && s_[at + 1] == '\n') {
                at += 2;
            } else {
                break;
            }
        }
        if (at < s_.size() && is_unicode_blank(decode(s_, at).value)) kept_blanks.push_back(at);
        i_ = at;
    }

    // At a backslash of a basic string.
    bool escape(bool multi_line) {
        ++i_;
        if (at_end()) return false;
        const char e = s_[i_];
        if (e == '\n' && !multi_line) return false;
        if (multi_line && (is_blank(e) || e == '\n' || e == '\r')) {
            line_ending_backslash();
            return true;
        }
        if (e != 'u' && e != 'U') {
            ++i_;
            return true;
        }
        const std::size_t digits = e == 'u' ? 4 : 8;
        char32_t value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
            const int h = i_ + k < s_.size() ? hex_value(s_[i_ + k]) : -1;
            if (h < 0) return true;  // the parser reports it
            value = value * 16 + static_cast<char32_t>(h);
        }
        escapes.push_back({i_ + 1, digits, value});
        i_ += 1 + digits;
        return true;
    }

    bool one_line_string(char quote) {
        ++i_;
        while (!at_end()) {
            skip_cut();
            const char c = s_[i_];
            if (c == quote) {
                ++i_;
                return true;
            }
            if (c == '\n') return false;
            if (quote == '"' && c == '\\') {
                if (!escape(false)) return false;
            } else {
                ++i_;
            }
        }
        return false;
    }

    bool multi_line_string(char quote) {
        i_ += 3;
        while (!at_end()) {
            skip_cut();
            const char c = s_[i_];
            if (c == quote) {
                // Up to two quotes before the closing three belong to the text.
                std::size_t run = 0;
                while (!at_end() && s_[i_] == quote) ++run, ++i_;
                if (run >= 3) return true;
            } else if (quote == '"' && c == '\\') {
                if (!escape(true)) return false;
            } else {
                ++i_;
            }
        }
        return false;
    }

    std::string_view s_;
    bool find_secrets_;
    bool shorten_;
    std::size_t i_ = 0;
    Cut string_cut_{std::string::npos, 0};  // the last string's
    int nesting_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> parts_;  // of the key just read
    std::unordered_map<std::string, Table> tables_;
    std::uint32_t table_ = 0;  // the table of the last header, the root at first
    std::uint32_t last_id_ = 0;
    std::uint32_t dotted_tables_ = 0, implicit_tables_ = 0, table_arrays_ = 0;
    std::uint64_t searches_ = 0;
    int values_ = 0;
    std::size_t key_bytes_ = 0;
};

// Positions of increasing offsets in one walk.
class PositionWalk {
public:
    explicit PositionWalk(std::string_view text) : text_(text) {
        if (text.starts_with(byte_order_mark)) offset_ = byte_order_mark.size();
    }
    SourcePos at(std::size_t offset) {
        offset = std::min(offset, text_.size());
        while (offset_ < offset) {
            // Line by line, the characters of a line counted in one simple loop.
            const void* found = std::memchr(text_.data() + offset_, '\n', offset - offset_);
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : offset;
            std::uint32_t characters = 0;
            for (std::size_t i = offset_; i < end; ++i)
                characters += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80 ? 1 : 0;
            pos_.column += characters;
            offset_ = end;
            if (found) {
                ++pos_.line;
                pos_.column = 1;
                ++offset_;
            }
        }
        return pos_;
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    SourcePos pos_{1, 1};
};

bool is_digit_in(char c, int base) {
    if (base == 16) return hex_value(c) >= 0;
    return c >= '0' && c < static_cast<char>('0' + base);
}

// Digits of a base with single underscores between them; nothing when the text is not of that
// form, and a value with `overflow` set beyond 2^64 - 1.
struct Digits {
    std::uint64_t value = 0;
    bool overflow = false;
};
std::optional<Digits> read_digits(std::string_view s, int base) {
    if (s.empty() || !is_digit_in(s.front(), base) || !is_digit_in(s.back(), base)) return std::nullopt;
    Digits out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            if (!is_digit_in(s[i - 1], base) || !is_digit_in(s[i + 1], base)) return std::nullopt;
            continue;
        }
        if (!is_digit_in(s[i], base)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(hex_value(s[i]));
        if (out.value > (std::numeric_limits<std::uint64_t>::max() - digit) / static_cast<std::uint64_t>(base))
            out.overflow = true;
        out.value = out.value * static_cast<std::uint64_t>(base) + digit;
    }
    return out;
}

struct LiteralReading {
    std::optional<Node> node;
    std::string message;
};

// A number literal the parser cannot hold or might not take, read by us; nothing when the parser
// reads it right (or it is not a number at all, which the parser then reports).
std::optional<LiteralReading> read_own_literal(std::string_view token) {
    // Below the lengths the parser's buffers take; every longer literal is ours.
    constexpr std::size_t long_literal = 100;
    constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const LiteralReading overflowed{std::nullopt, "integer number overflowed"};
    auto integer = [&](std::uint64_t magnitude, bool negative) -> std::optional<LiteralReading> {
        if (negative && magnitude > i64_max + 1) return overflowed;
        if (magnitude <= i64_max + (negative ? 1 : 0) && token.size() <= long_literal) return std::nullopt;
        Node node;
        node.kind = Node::Kind::integer;
        node.magnitude = magnitude;
        node.flag = negative && magnitude != 0;
        return LiteralReading{std::move(node), {}};
    };

    std::string_view body = token;
    const bool negative = body.starts_with('-');
    const bool sign = negative || body.starts_with('+');
    if (sign) body.remove_prefix(1);
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
        const int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
        const auto digits = read_digits(body.substr(2), base);
        if (sign || !digits) return std::nullopt;
        if (digits->overflow) return overflowed;
        return integer(digits->value, false);
    }
    if (body.empty() || !is_digit(body.front())) return std::nullopt;
    if (auto digits = read_digits(body, 10)) {
        if (body.size() > 1 && body.front() == '0') return std::nullopt;
        if (digits->overflow) return overflowed;
        return integer(digits->value, negative);
    }
    // A float: an integer part without leading zeros, then a fraction, an exponent or both.
    const auto e = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, e);
    const auto dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    if (!read_digits(whole, 10) || (whole.size() > 1 && whole.front() == '0')) return std::nullopt;
    if (dot != std::string_view::npos && !read_digits(mantissa.substr(dot + 1), 10)) return std::nullopt;
    if (e != std::string_view::npos) {
        std::string_view exponent = body.substr(e + 1);
        if (exponent.starts_with('+') || exponent.starts_with('-')) exponent.remove_prefix(1);
        if (!read_digits(exponent, 10)) return std::nullopt;
    } else if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string clean = without_underscores(body);
    const double value = std::strtod(clean.c_str(), nullptr);
    if (value == std::numeric_limits<double>::infinity())
        return LiteralReading{std::nullopt, "floating-point number overflowed"};
    if (token.size() <= long_literal) return std::nullopt;
    Node node;
    node.kind = Node::Kind::floating;
    node.number = negative ? -value : value;
    return LiteralReading{std::move(node), {}};
}

struct Edit {
    std::size_t at, size;
    std::string replacement;
};

void append_hex(std::string& out, char32_t value, std::size_t digits) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%0*X", static_cast<int>(digits), static_cast<unsigned>(value));
    out += buf;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const CodePoint cp = decode(text, i);
        if (cp.size == 0) return false;
        i += cp.size;
    }
    return true;
}

bool has_unclassifiable_letter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0xC2) continue;
        const CodePoint cp = decode(text, i);
        if (cp.size != 0 && unclassifiable(cp.value)) return true;
    }
    return false;
}

// Stand-ins for the unclassifiable letters of the text, literal or escaped, none of them a code
// point the text already holds, so stand-ins and letters map one to one and keys stay equal or
// unequal as they were. False when the text holds nearly every candidate.
bool choose_stand_ins(std::string_view text, const Scanner& scan, std::vector<Edit>& edits,
                      std::vector<std::pair<char32_t, char32_t>>& stand_ins) {
    std::vector<bool> used(0x110000);
    std::vector<std::pair<std::size_t, CodePoint>> letters;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            used[static_cast<unsigned char>(text[i])] = true;
            ++i;
            continue;
        }
        const CodePoint cp = decode(text, i);
        if (cp.size == 0) {
            ++i;
            continue;
        }
        used[cp.value] = true;
        if (unclassifiable(cp.value)) letters.emplace_back(i, cp);
        i += cp.size;
    }
    for (const auto& escape : scan.escapes)
        if (escape.value < used.size()) used[escape.value] = true;
    for (const std::size_t at : scan.kept_blanks) letters.emplace_back(at, decode(text, at));

    std::size_t range = 0;
    char32_t next = stand_in_ranges[0].first;
    auto fresh = [&]() -> std::optional<char32_t> {
        while (range < std::size(stand_in_ranges)) {
            if (next > stand_in_ranges[range].second) {
                if (++range < std::size(stand_in_ranges)) next = stand_in_ranges[range].first;
                continue;
            }
            const char32_t c = next++;
            if (!used[c]) return c;
        }
        return std::nullopt;
    };
    std::unordered_map<char32_t, char32_t> stand_in_of;
    auto stand_in_for = [&](char32_t letter) -> std::optional<char32_t> {
        if (auto it = stand_in_of.find(letter); it != stand_in_of.end()) return it->second;
        auto c = fresh();
        if (c) stand_in_of.emplace(letter, *c);
        return c;
    };
    for (const auto& [at, cp] : letters) {
        const auto stand_in = stand_in_for(cp.value);
        if (!stand_in) return false;
        std::string bytes;
        append_utf8(bytes, *stand_in);
        edits.push_back({at, cp.size, std::move(bytes)});
    }
    for (const auto& escape : scan.escapes) {
        if (!unclassifiable(escape.value)) continue;
        const auto stand_in = stand_in_for(escape.value);
        if (!stand_in) return false;
        std::string digits;
        append_hex(digits, *stand_in, escape.digits);
        edits.push_back({escape.digits_at, escape.digits, std::move(digits)});
    }
    for (const auto& [letter, stand_in] : stand_in_of) stand_ins.emplace_back(stand_in, letter);
    std::sort(stand_ins.begin(), stand_ins.end());
    return true;
}

}  // namespace

SourcePos toml_position(std::string_view text, std::size_t offset) {
    return PositionWalk(text).at(offset);
}

PreparedToml prepare_toml(std::string_view text, bool shorten) {
    PreparedToml out;
    // The parser's reader finds a fault of UTF-8 as it reads ahead a block of bytes, so where it
    // reports one depends on where the blocks start: such a text is given to it as it is.
    shorten = shorten && valid_utf8(text);
    Scanner scan(text, false, shorten);
    scan.run();

    std::vector<Edit> edits;
    if ((has_unclassifiable_letter(text) || !scan.kept_blanks.empty()) &&
        !choose_stand_ins(text, scan, edits, out.stand_ins)) {
        out.fault = ReadError{"the text holds too many different characters", {}, {}};
        out.stand_ins.clear();
        return out;
    }

    const std::size_t end = scan.fault ? scan.fault->at : text.size();
    std::vector<Scanner::Cut> literal_cuts;
    PositionWalk walk(text);
    for (const auto& token : scan.tokens) {
        if (token.at >= end) break;
        const std::string_view literal = text.substr(token.at, token.size);
        if (token.message.empty() && literal.find_first_of(".eE") != std::string_view::npos &&
            literal.find(':') == std::string_view::npos && !literal.starts_with("0x"))
            out.float_literals.emplace_back(walk.at(token.at), literal);
        auto reading = token.message.empty() ? read_own_literal(text.substr(token.at, token.size))
                                             : LiteralReading{std::nullopt, token.message};
        if (!reading || token.size < 3) continue;
        // A string of the same length holds the place; the token is ASCII, bytes are characters.
        // A long one is given to the parser as five characters.
        const std::string_view raw = text.substr(token.at, token.size);
        if (shorten && token.size > long_run &&
            std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            edits.push_back({token.at, 3, "\"xx"});
            literal_cuts.push_back({token.at + 3, token.at + token.size - 2});
            edits.push_back({token.at + token.size - 2, 2, "x\""});
        } else {
            edits.push_back({token.at, token.size, "\"" + std::string(token.size - 2, 'x') + "\""});
        }
        const SourcePos begin = walk.at(token.at);
        SourceSpan span{begin, {begin.line, begin.column + static_cast<std::uint32_t>(token.size)}};
        if (!token.message.empty()) {
            const SourcePos at = walk.at(token.fault_at);
            span = SourceSpan{at, {at.line, at.column + 1}};
        }
        out.literals.push_back(OwnLiteral{begin, std::move(reading->node), std::move(reading->message), span});
    }
    for (const auto& patch : scan.patches) edits.push_back({patch.at, patch.size, std::string(1, patch.replacement)});

    // The strings we read stand in the parser's text shortened; their values replace its own.
    if (!scan.long_strings.empty()) {
        std::vector<OwnLiteral> strings;
        PositionWalk string_walk(text);
        for (auto& string : scan.long_strings) {
            if (string.end > end) break;
            const SourcePos begin = string_walk.at(string.at);
            Node node;
            node.kind = Node::Kind::string;
            node.text = std::move(string.value);
            strings.push_back(OwnLiteral{begin, std::move(node), {}, SourceSpan{begin, string_walk.at(string.end)}});
        }
        std::vector<OwnLiteral> merged;
        merged.reserve(out.literals.size() + strings.size());
        std::merge(std::make_move_iterator(out.literals.begin()), std::make_move_iterator(out.literals.end()),
                   std::make_move_iterator(strings.begin()), std::make_move_iterator(strings.end()),
                   std::back_inserter(merged), [](const OwnLiteral& a, const OwnLiteral& b) {
                       return std::pair{a.begin.line, a.begin.column} < std::pair{b.begin.line, b.begin.column};
                   });
        out.literals = std::move(merged);
    }
    std::vector<Scanner::Cut> cuts;
    for (const auto& cut : scan.cuts)
        if (cut.end <= end && cut.end > cut.at) cuts.push_back(cut);
    if (!literal_cuts.empty()) {
        cuts.insert(cuts.end(), literal_cuts.begin(), literal_cuts.end());
        std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    }
    if (edits.empty() && cuts.empty() && !scan.fault) return out;

    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string prepared;
    prepared.reserve(text.size());
    std::size_t copied = 0;
    // Where each cut leaves the parser's text, and where the input goes on.
    std::vector<std::pair<std::size_t, std::size_t>> resumed;
    auto next_cut = cuts.begin();
    // A cut that begins where an edit does takes the edit's place: the parser reads neither.
    auto copy_to = [&](std::size_t to) {
        for (; next_cut != cuts.end() && next_cut->at <= to; ++next_cut) {
            if (next_cut->at > copied) prepared.append(text.substr(copied, next_cut->at - copied));
            if (next_cut->end <= copied) continue;
            resumed.emplace_back(prepared.size(), next_cut->end);
            copied = next_cut->end;
        }
        if (to > copied) prepared.append(text.substr(copied, to - copied));
    };
    for (const auto& edit : edits) {
        if (edit.at >= end) break;
        copy_to(edit.at);
        if (edit.at < copied) continue;  // inside a cut: the parser does not read it
        prepared += edit.replacement;
        copied = edit.at + edit.size;
    }
    copy_to(end);
    out.text = std::move(prepared);
    if (!resumed.empty()) {
        PositionWalk parsed_walk(*out.text);
        PositionWalk input_walk(text);
        out.shifts.reserve(resumed.size());
        for (const auto& [parsed_at, input_at] : resumed)
            out.shifts.push_back({parsed_walk.at(parsed_at), input_walk.at(input_at)});
    }

    if (scan.fault) {
        const SourcePos pos = walk.at(scan.fault->at);
        out.fault = ReadError{std::move(scan.fault->message), SourceSpan{pos, {pos.line, pos.column + 1}}, {}};
    }
    return out;
}

SourcePos input_position(const PreparedToml& prepared, SourcePos parsed) {
    const auto& shifts = prepared.shifts;
    const auto after =
        std::upper_bound(shifts.begin(), shifts.end(), parsed, [](SourcePos pos, const TextShift& shift) {
            return std::pair{pos.line, pos.column} < std::pair{shift.parsed.line, shift.parsed.column};
        });
    if (after == shifts.begin()) return parsed;
    const TextShift& shift = *std::prev(after);
    if (parsed.line == shift.parsed.line)
        return {shift.original.line, shift.original.column + (parsed.column - shift.parsed.column)};
    return {parsed.line + (shift.original.line - shift.parsed.line), parsed.column};
}

std::string restore_letters(std::string_view text, const std::vector<std::pair<char32_t, char32_t>>& stand_ins,
                            bool message) {
    if (stand_ins.empty()) return std::string(text);
    auto letter_of = [&](char32_t c) -> std::optional<char32_t> {
        const auto it = std::lower_bound(stand_ins.begin(), stand_ins.end(), std::pair{c, char32_t{0}});
        if (it != stand_ins.end() && it->first == c) return it->second;
        return std::nullopt;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = decode(text, i);
        if (cp.size == 0) {
            out += text[i++];
            continue;
        }
        if (auto letter = letter_of(cp.value)) {
            append_utf8(out, *letter);
        } else if (message && cp.value == '\\' && i + 6 <= text.size() && text[i + 1] == 'u') {
            // The parser's messages write some characters as "\uXXXX".
            char32_t value = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int h = hex_value(text[i + k]);
                hex = hex && h >= 0;
                value = value * 16 + static_cast<char32_t>(std::max(h, 0));
            }
            const auto escaped = hex ? letter_of(value) : std::nullopt;
            if (!escaped) {
                out += '\\';
                ++i;
                continue;
            }
            out += "\\u";
            append_hex(out, *escaped, 4);
            i += 6;
            continue;
        } else {
            out.append(text.substr(i, cp.size));
        }
        i += cp.size;
    }
    return out;
}

std::vector<SecretSpan> secret_spans(std::string_view text, std::optional<SourcePos>* stopped) {
    Scanner scan(text, true);
    scan.run();
    // Positions found in one walk, in order of their offsets: a file may hold many such keys.
    std::vector<std::size_t> offsets;
    for (const auto& secret : scan.secrets) offsets.insert(offsets.end(), {secret.key_end, secret.value_end});
    const bool walked_through = scan.stopped_at() >= text.size();
    if (!walked_through) offsets.push_back(scan.stopped_at());
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<SourcePos> positions;
    positions.reserve(offsets.size());
    PositionWalk walk(text);
    for (std::size_t offset : offsets) positions.push_back(walk.at(offset));
    auto position = [&](std::size_t offset) {
        return positions[std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()];
    };
    std::vector<SecretSpan> spans;
    spans.reserve(scan.secrets.size());
    for (const auto& secret : scan.secrets)
        spans.push_back({position(secret.key_end), position(secret.value_end).line});
    if (stopped) *stopped = walked_through ? std::nullopt : std::optional(position(scan.stopped_at()));
    return spans;
}

}  // namespace korvane::config::detail
