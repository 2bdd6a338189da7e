#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::text {

// True when the text holds a Hebrew letter or mark (U+0590..U+05FF) or a Hebrew presentation
// form (U+FB1D..U+FB4F): the texts that are drawn in display order and right-aligned.
bool has_hebrew(std::string_view text);

// The text in display order for a painter that lays runs out strictly left to right. A text
// without Hebrew comes back unchanged; otherwise every line (split at line feeds only) is
// reordered on its own by the bidirectional algorithm, and the paired brackets ( ) < > [ ] { }
// « » ‹ › are mirrored where they end up at a right-to-left level. Line feeds stay where they
// were, and every other character occurs exactly once, so wrapping must happen before this.
std::string visual(std::string_view logical);

// One paragraph (a text without line feeds) analysed once by the bidirectional algorithm, so
// that the rows it is wrapped into are each put in display order with the paragraph's own levels:
// a row of a Hebrew paragraph that begins with an English word still reads from the right. A
// paragraph is analysed only when it holds Hebrew (as `visual` decides); otherwise every row
// stays as written and the paragraph reads left to right.
class Paragraph {
public:
    explicit Paragraph(std::string_view logical);
    // `analyse` false takes the fast path whatever the text holds.
    Paragraph(std::string_view logical, bool analyse);
    ~Paragraph();
    Paragraph(Paragraph&&) noexcept;
    Paragraph& operator=(Paragraph&&) noexcept;

    // The paragraph level is right to left: its first strong letter is Hebrew (or another
    // right-to-left letter, in a paragraph that holds Hebrew).
    bool right_to_left() const;

    // The row made of the bytes [begin, end) of the paragraph (character boundaries), in display
    // order: trailing white space takes the paragraph level, then the row is reordered and the
    // paired brackets mirrored as `visual` does for a whole line.
    std::string visual_row(std::size_t begin, std::size_t end) const;

    // The same row as characters from left to right: each one's bytes in the paragraph and, when
    // it is drawn mirrored, the character drawn instead (0 otherwise).
    struct Character {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        char32_t mirror = 0;
    };
    void visual_characters(std::size_t begin, std::size_t end, std::vector<Character>& out) const;

    struct Analysis;

private:
    std::string text_;
    std::unique_ptr<Analysis> analysis_;
};

// Removes the characters that draw nothing but would show as a missing glyph: directional marks,
// embeddings and isolates, zero-width spaces and joiners, the soft hyphen, the byte order mark
// and the tag characters. Runs after `visual`, which needs the marks to order the line.
std::string remove_invisible_format(std::string_view text);
bool has_invisible_format(std::string_view text);

}  // namespace korvane::text
