#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

namespace korvane {

// What ends a line: "\n" alone, or "\r\n" as well, whose "\r" then belongs to the break. A "\r"
// not followed by "\n" stays in its line either way.
enum class LineBreak { lf, crlf };

// What a text's last "\n" does. `ends_line`: it ends the last line, so "a\n" is one line and ""
// none. `starts_line`: it starts one more, empty line, so "a\n" is "a" and "", and "" is one empty
// line, as an editor shows them.
enum class LastBreak { ends_line, starts_line };

// The lines of a text without their breaks, each a view into the text.
class Lines {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        std::string_view operator*() const { return line_; }
        iterator& operator++() {
            next();
            return *this;
        }
        void operator++(int) { next(); }
        bool operator==(std::default_sentinel_t) const { return done_; }

    private:
        friend class Lines;
        iterator(std::string_view text, LineBreak line_break, LastBreak last)
            : rest_(text),
              crlf_(line_break == LineBreak::crlf),
              keep_last_(last == LastBreak::starts_line),
              more_(!text.empty() || keep_last_),
              done_(false) {
            next();
        }
        void next() {
            if (!more_) {
                done_ = true;
                return;
            }
            const std::size_t nl = rest_.find('\n');
            if (nl == std::string_view::npos) {
                line_ = rest_;
                more_ = false;
                return;
            }
            line_ = rest_.substr(0, nl);
            if (crlf_ && line_.ends_with('\r')) line_.remove_suffix(1);
            rest_.remove_prefix(nl + 1);
            more_ = !rest_.empty() || keep_last_;
        }

        std::string_view rest_;
        std::string_view line_;
        bool crlf_ = false;
        bool keep_last_ = false;
        bool more_ = false;
        bool done_ = true;
    };

    Lines(std::string_view text, LineBreak line_break, LastBreak last)
        : text_(text), line_break_(line_break), last_(last) {}
    iterator begin() const { return {text_, line_break_, last_}; }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text_;
    LineBreak line_break_;
    LastBreak last_;
};

inline Lines lines_of(std::string_view text, LineBreak line_break, LastBreak last) {
    return {text, line_break, last};
}

// By default as the lines of a text file are read.
inline std::vector<std::string_view> split_lines(std::string_view text, LineBreak line_break = LineBreak::crlf,
                                                 LastBreak last = LastBreak::ends_line) {
    std::vector<std::string_view> out;
    for (std::string_view line : lines_of(text, line_break, last)) out.push_back(line);
    return out;
}

}  // namespace korvane
