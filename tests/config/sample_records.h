/*
 * Provides a small document for testing how configuration text is written and read. Plain structs
 * hold the values and defaults, and the EnumInfo and RecordInfo specializations tie each key or
 * name to its member. Those specializations stand in korvane::config, because a template can't be
 * specialized from inside the nested testing namespace. Expected texts in the form tests repeat
 * these defaults and this key order, so the two change together.
 */
#pragma once

// Small records that use every value type of fields.h, so the forms are tested apart from the
// real document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/fields.h"

namespace korvane::config::testing {

enum class Shade { light_mode, dark_mode, high_contrast };

struct Inner {
    std::string name = "inner";
    // Written as 0.86, the shortest digits that give this float back; widened to a double it would
    // show many more.
    float ratio = 0.86f;
    bool operator==(const Inner&) const = default;
};

// Time and label must be given when it is read; only weight may be left out.
struct Item {
    std::string time;
    std::string label;
    std::uint8_t weight = 1;
    bool operator==(const Item&) const = default;
};

// Defined by its list elements alone once it has some.
struct Group {
    // With elements, the [[group.members]] headers create the group, so no [group] header is
    // written. Without any, [group] and an empty list are.
    std::vector<Item> members;
    bool operator==(const Group&) const = default;
};

// Has no value line while its text is absent.
struct Note {
    // While absent, only the [note] header appears.
    std::optional<std::string> text;
    bool operator==(const Note&) const = default;
};

// Most defaults are not zero, so a key that was lost in reading shows up as a difference.
struct Sample {
    std::uint64_t revision = 2;
    bool enabled = true;
    std::string title = "Board";
    Inner inner;
    // Absent and empty are different: absent writes no line, empty writes zone = "".
    std::optional<std::string> zone;
    std::uint8_t small = 7;
    std::uint32_t medium = 30;
    std::int64_t offset = -18;
    double latitude = 40.7128;
    float scale = 1.0f;
    std::vector<std::string> times{"06:30", "07:15", "08:00"};
    Shade shade = Shade::dark_mode;
    std::vector<Shade> shades{Shade::light_mode};
    std::vector<Item> items;
    // Starts with one element, so that reading an empty list has to replace the default instead of
    // adding to it.
    std::vector<Inner> extras{Inner{}};
    Group group;
    Note note;
    // Compares by value, so NaN never equals itself and -0.0 equals 0.0; tests on those check them
    // separately.
    bool operator==(const Sample&) const = default;
};

}  // namespace korvane::config::testing

namespace korvane::config {

template <>
struct EnumInfo<testing::Shade> {
    // Four names for three values: dark_mode is written under the first of its two names, while
    // "dark" is only accepted in reading.
    static constexpr std::array<EnumName<testing::Shade>, 4> names{{
        {testing::Shade::light_mode, "light_mode"},
        {testing::Shade::dark_mode, "dark_mode"},
        {testing::Shade::dark_mode, "dark"},
        {testing::Shade::high_contrast, "high_contrast"},
    }};
};

template <>
struct RecordInfo<testing::Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields =
        std::make_tuple(field("name", &testing::Inner::name), field("ratio", &testing::Inner::ratio));
};

template <>
struct RecordInfo<testing::Item> {
    static constexpr std::string_view name = "Item";
    // The third argument marks a key as required; its absence is an error rather than a default.
    static constexpr auto fields =
        std::make_tuple(field("time", &testing::Item::time, true), field("label", &testing::Item::label, true),
                        field("weight", &testing::Item::weight));
};

template <>
struct RecordInfo<testing::Group> {
    static constexpr std::string_view name = "Group";
    static constexpr auto fields = std::make_tuple(field("members", &testing::Group::members));
};

template <>
struct RecordInfo<testing::Note> {
    static constexpr std::string_view name = "Note";
    static constexpr auto fields = std::make_tuple(field("text", &testing::Note::text));
};

template <>
struct RecordInfo<testing::Sample> {
    static constexpr std::string_view name = "Sample";
    // The order here is the order in the written text, except that tables come after all plain
    // values.
    static constexpr auto fields =
        std::make_tuple(field("revision", &testing::Sample::revision), field("enabled", &testing::Sample::enabled),
                        field("title", &testing::Sample::title), field("inner", &testing::Sample::inner),
                        field("zone", &testing::Sample::zone), field("small", &testing::Sample::small),
                        field("medium", &testing::Sample::medium), field("offset", &testing::Sample::offset),
                        field("latitude", &testing::Sample::latitude), field("scale", &testing::Sample::scale),
                        field("times", &testing::Sample::times), field("shade", &testing::Sample::shade),
                        field("shades", &testing::Sample::shades), field("items", &testing::Sample::items),
                        field("extras", &testing::Sample::extras), field("group", &testing::Sample::group),
                        field("note", &testing::Sample::note));
};

}  // namespace korvane::config
