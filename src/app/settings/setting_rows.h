#pragma once

// The kit's fields over one setting: a record of the working copy and its member. The key the
// field names (for its outline and the widget observer) and the span a number is held in come
// from the member's descriptor, so a page names neither.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/settings/kit.h"
#include "config/app_config.h"
#include "config/field_paths.h"
#include "config/fields.h"

namespace korvane::app::kit {

// While alive, the document whose records the setting fields are given: a record that the
// document holds more than once (an entry of a list, one of the payment accounts) is found there
// by where it lies. Scopes nest; the innermost one holds.
class EditedDocument {
public:
    explicit EditedDocument(const config::AppConfig& document);
    ~EditedDocument();
    EditedDocument(const EditedDocument&) = delete;
    EditedDocument& operator=(const EditedDocument&) = delete;

private:
    const config::AppConfig* outer_;
};
// The document of the innermost scope; null outside every scope.
const config::AppConfig* edited_document();

// The key of `value`, a record, member or list entry of the edited document, else of the one
// record of its type that a document holds; empty when neither tells.
template <class T>
std::string key_at(const T& value) {
    if (const config::AppConfig* document = edited_document())
        if (auto found = config::key_path_at(*document, value)) return std::move(*found);
    return config::key_path_of_type<T, config::AppConfig>().value_or(std::string());
}
// The key of `record`'s `member`: the record's key and the member's own from its descriptor. A
// record that no document holds (a test's own) gives the member's key alone.
template <class R, class M>
std::string key_of(const R& record, M R::*member) {
    std::string own(config::field_of(member).key);
    if constexpr (std::is_same_v<R, config::AppConfig>) {
        return own;
    } else {
        const std::string at = key_at(record);
        return at.empty() ? own : at + "." + own;
    }
}

// The span a number field offers: its descriptor's, narrowed where a page offers less. An open
// end of an integer is the type's own limit, so a field never wraps an unsigned value.
template <class T>
Range<T> range_of(const config::Bounds<T>& bounds, float speed) {
    Range<T> range{bounds.min, bounds.max, speed};
    if constexpr (std::is_integral_v<T>) {
        if (!range.min) range.min = std::numeric_limits<T>::lowest();
        if (!range.max) range.max = std::numeric_limits<T>::max();
    }
    return range;
}

// How a setting's number field looks and what it offers beyond its descriptor.
template <class T>
struct NumberLook {
    float width = 0;
    const char* format = nullptr;  // null: the kit's own
    float speed = std::is_integral_v<T> ? 0.25f : 1.0f;
    bool dark = false;
    // A narrower span than the descriptor's (declared beside it), or any value of the type
    // (`whole`, `open`) where validation bounds the setting only while another one is on.
    std::optional<config::Bounds<T>> offered;
    bool whole = false;
    bool open = false;  // no end at all: a stored value stays as it is, NaN too
};

template <class R, class T>
Range<T> setting_range(T R::*member, const NumberLook<T>& look) {
    if (look.open) return {std::nullopt, std::nullopt, look.speed};
    if (look.whole) return whole_range<T>(look.speed);
    return range_of(look.offered.value_or(config::bounds_of(member)), look.speed);
}

template <class R, class T>
bool number(std::string_view id, R& record, T R::*member, const NumberLook<T>& look = {}) {
    return number(id, record.*member, setting_range(member, look), look.format,
                  FieldLook{.width = look.width, .key = key_of(record, member), .dark = look.dark});
}
// A label and, on the same row, the number field of `record`'s `member`.
template <class R, class T>
bool number_row(std::string_view label_text, R& record, T R::*member, const NumberLook<T>& look = {}) {
    label(label_text);
    ImGui::SameLine();
    return number(label_text, record, member, look);
}

// How a setting's text field looks.
struct TextFieldLook {
    float width = 0;
    std::string_view hint;
    bool dark = false;
};

template <class R>
bool text_field(std::string_view id, R& record, std::string R::*member, const TextFieldLook& look = {}) {
    return text_field(
        id, record.*member,
        FieldLook{.width = look.width, .hint = look.hint, .key = key_of(record, member), .dark = look.dark});
}
template <class R>
bool text_row(std::string_view label_text, R& record, std::string R::*member) {
    return text_row(label_text, record.*member, key_of(record, member));
}
template <class R>
bool text_box_row(std::string_view label_text, R& record, std::string R::*member, int lines) {
    return text_box_row(label_text, record.*member, lines, key_of(record, member));
}
template <class R>
bool check(std::string_view text, R& record, bool R::*member) {
    return check(text, record.*member, key_of(record, member));
}

template <class E, class R>
bool choice(std::string_view id, R& record, E R::*member, std::span<const Choice<E>> entries, ChoiceLook look = {},
            std::string_view face_prefix = {}) {
    const std::string key = key_of(record, member);
    look.key = key;
    return choice<E>(id, record.*member, entries, look, face_prefix);
}

}  // namespace korvane::app::kit
