#pragma once

// The row kinds that every Advanced section body is made of, and the list editors and rows
// with a job of their own that the sections share. Everything draws into the current window.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/zip_lookup.h"
#include "config/fields.h"
#include "config/schedule_sections.h"
#include "core/channel.h"
#include "core/result.h"

namespace korvane::app {

struct ConfigUi;
struct PathRefusal;

namespace rows {

// The inclusive range and drag speed of a number field. An integer field drags at 0.25 per
// point over its type's whole range; a floating-point one at 1.0 per point without bounds.
template <class T>
struct DragRange {
    std::optional<T> min;
    std::optional<T> max;
    float speed = std::is_integral_v<T> ? 0.25f : 1.0f;
};

template <class T>
DragRange<T> whole_range(float speed = 0.25f) {
    return {std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), speed};
}

// A stored value pulled into the field's range (a NaN has no nearest bound and stays).
template <class T>
T clamped(T value, const DragRange<T>& range) {
    if (range.min && value < *range.min) return *range.min;
    if (range.max && value > *range.max) return *range.max;
    return value;
}

// The label and its drag-or-type field on the current line; `width` 0 is the default width.
// True when the value changed this frame.
// `key`, when given, is the configuration key the field edits: it is outlined while flagged.
template <class T>
bool number_field(std::string_view label, T& value, const DragRange<T>& range, float width = 0,
                  std::string_view key = {});
// A number field on a row of its own.
template <class T>
bool number_row(std::string_view label, T& value, const DragRange<T>& range, std::string_view key = {}) {
    return number_field(label, value, range, 0, key);
}

bool text_row(std::string_view label, std::string& text, std::string_view key = {});
// A bare single-line field; `id` keeps it apart from its neighbours.
bool text_field(std::string_view id, std::string& text, float width = 0, std::string_view key = {});
// A label above a multi-line field of `lines` rows.
bool text_box(std::string_view label, std::string& text, int lines);
bool check_row(std::string_view label, bool& value);
void note(std::string_view text);
void label(std::string_view text);
void gap(float points);

// One entry of a drop-down: the value and its text in the list.
template <config::Enumeration E>
struct ChoiceEntry {
    E value;
    std::string_view label;
};

// The closed face of a drop-down: `prefix` and the list text of the current value.
template <config::Enumeration E>
std::string choice_face(std::string_view prefix, std::span<const ChoiceEntry<E>> entries, E value) {
    for (const auto& entry : entries)
        if (entry.value == value) return std::string(prefix) + std::string(entry.label);
    return std::string(prefix);
}

namespace detail {
// The untyped drop-down: `current` is the index shown selected; gives the picked index.
std::optional<std::size_t> choice_index(std::string_view id, const std::string& face,
                                        std::span<const std::string_view> labels, std::optional<std::size_t> current);
}  // namespace detail

// A drop-down without a label; picking an entry stores its value. True when one was picked.
template <config::Enumeration E>
bool choice(std::string_view id, std::string_view face_prefix, std::span<const ChoiceEntry<E>> entries, E& value) {
    std::vector<std::string_view> labels;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        labels.push_back(entries[i].label);
        if (entries[i].value == value) current = i;
    }
    auto picked = detail::choice_index(id, choice_face(face_prefix, entries, value), labels, current);
    if (!picked) return false;
    value = entries[*picked].value;
    return true;
}

}  // namespace rows

// One service's fixed times: a row per time with Remove, then "Add time".
// `key` is the list's configuration key; row i edits `key`[i].
void edit_fixed_times(std::string_view heading, std::vector<std::string>& times, std::string_view key);
// The class list: time, label and Remove per row, then "Add class".
void edit_class_items(std::vector<config::ClassItem>& items);

// Starts a ZIP lookup for a five-digit code; the shell's worker against the built-in service.
using ZipLookupStarter = std::function<OneshotReceiver<Result<ZipLookupResult>>(std::string zip)>;
void advanced_zip_row(ConfigUi& ui, const ZipLookupStarter& start);

// The font file row: its path field and Browse, which asks `pick` for a font file.
using FilePicker = std::function<std::optional<std::string>()>;
void font_file_row(std::string& custom_path, std::optional<PathRefusal>& refusal, const FilePicker& pick);

}  // namespace korvane::app
