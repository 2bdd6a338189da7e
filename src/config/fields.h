#pragma once

// Field descriptors: every configuration record declares its keys once, in declaration order,
// and the TOML and JSON readers and writers walk that one list. No per-field I/O code.
//
// A record opts in beside its definition:
//
//   struct LocationConfig {
//       std::string name = "New York";
//       double latitude = 40.7128;
//       bool operator==(const LocationConfig&) const = default;
//   };
//   template <> struct RecordInfo<LocationConfig> {
//       static constexpr std::string_view name = "LocationConfig";
//       static constexpr auto fields = std::make_tuple(
//           field("name", &LocationConfig::name),
//           field("latitude", &LocationConfig::latitude).within(-90.0, 90.0));
//   };
//
// A number's bounds are declared there once: validation judges the value by them and the
// settings pages' number fields hold it within them (bounds_of). Validation names the field each
// problem is about by its key path from the same list (key_path); the settings window outlines
// the field drawn with that key.
//
// An enumeration opts in with its names; the first entry of each value is its written name,
// later entries for the same value are further accepted names:
//
//   enum class ThemePreset { classic_dark, ... };
//   template <> struct EnumInfo<ThemePreset> {
//       static constexpr std::array<EnumName<ThemePreset>, N> names{{ {ThemePreset::classic_dark, "classic_dark"}, ...
//       }};
//   };
//
// Member types the forms understand: bool, std::uint8_t, std::uint32_t, std::uint64_t,
// std::int64_t, float, double, std::string, std::optional<std::string>, std::vector<std::string>,
// an enumeration, std::vector<enumeration>, a record, std::vector<record>.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane::config {

// The inclusive span a number setting must lie in; an absent end is open. Validation reports a
// value outside it, and the settings pages' number fields hold their values inside it.
template <class M>
struct Bounds {
    std::optional<M> min;
    std::optional<M> max;
    // False for NaN once either end is given.
    constexpr bool holds(M value) const { return (!min || value >= *min) && (!max || value <= *max); }
};
struct NoBounds {};
template <class M>
concept Number = std::is_arithmetic_v<M> && !std::is_same_v<M, bool>;
template <class M>
using BoundsFor = std::conditional_t<Number<M>, Bounds<M>, NoBounds>;

// Members that hold text: validation refuses a text longer than its descriptor's bound (in
// characters; for a list, of each entry), so that nothing the board draws is of unbounded size.
template <class M>
concept Text = std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
    std::is_same_v<M, std::vector<std::string>>;
template <class M>
concept List = requires {
    typename M::value_type;
}
&&!std::is_same_v<M, std::string> && std::is_same_v<M, std::vector<typename M::value_type>>;

template <class R, class M>
struct Field {
    using record_type = R;
    using member_type = M;
    std::string_view key;
    M R::*member;
    bool required = false;  // no default: only a class item's time and label
    [[no_unique_address]] BoundsFor<M> bounds{};
    std::size_t max_chars = 0;  // a text's, or each entry's of a list of texts; 0: none
    std::size_t max_items = 0;  // a list's entries; 0: none

    // The same descriptor with the longest text its value may hold.
    constexpr Field chars(std::size_t most) const requires Text<M> {
        Field f = *this;
        f.max_chars = most;
        return f;
    }
    // The same descriptor with the most entries its list may hold.
    constexpr Field items(std::size_t most) const requires List<M> {
        Field f = *this;
        f.max_items = most;
        return f;
    }

    // The same descriptor with the span its value must lie in.
    constexpr Field within(M min, M max) const requires Number<M> {
        Field f = *this;
        f.bounds = {min, max};
        return f;
    }
    constexpr Field at_least(M min) const requires Number<M> {
        Field f = *this;
        f.bounds.min = min;
        return f;
    }
    constexpr Field at_most(M max) const requires Number<M> {
        Field f = *this;
        f.bounds.max = max;
        return f;
    }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, bool required = false) {
    return Field<R, M>{key, member, required};
}

template <class R>
struct RecordInfo;

template <class T>
concept Record = requires {
    RecordInfo<T>::name;
    RecordInfo<T>::fields;
};

template <class E>
struct EnumName {
    E value;
    std::string_view name;
};

template <class E>
struct EnumInfo;

template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
    EnumInfo<T>::names;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
    using element = T;
};

// Calls f(descriptor, member) for each key of the record, in declaration order.
template <Record R, class F>
constexpr void for_each_field(R& record, F&& f) {
    std::apply([&](const auto&... fd) { (f(fd, record.*(fd.member)), ...); }, RecordInfo<R>::fields);
}
template <Record R, class F>
constexpr void for_each_field(const R& record, F&& f) {
    std::apply([&](const auto&... fd) { (f(fd, record.*(fd.member)), ...); }, RecordInfo<R>::fields);
}

template <Record R>
constexpr std::size_t field_count() {
    return std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields)>>;
}

// The descriptor of one member of a record.
template <Record R, class M>
constexpr Field<R, M> field_of(M R::*member) {
    std::optional<Field<R, M>> found;
    std::apply(
        [&](const auto&... fd) {
            const auto match = [&](const auto& d) {
                if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Field<R, M>>)
                    if (d.member == member) found = d;
            };
            (match(fd), ...);
        },
        RecordInfo<R>::fields);
    return found.value();  // a member without a descriptor does not compile where it is constant
}

template <Record R, class M>
constexpr BoundsFor<M> bounds_of(M R::*member) {
    return field_of(member).bounds;
}

// The configuration key of a member reached from the document through `members`, as the TOML
// form writes it: key_path(&AppConfig::location, &LocationConfig::latitude) is "location.latitude".
template <class... Members>
std::string key_path(Members... members) {
    std::string path;
    ((path += path.empty() ? "" : ".", path += field_of(members).key), ...);
    return path;
}

// The written name of an enumeration value.
template <Enumeration E>
constexpr std::string_view enum_name(E value) {
    for (const auto& n : EnumInfo<E>::names)
        if (n.value == value) return n.name;
    return {};
}

// The value of a written or further accepted name.
template <Enumeration E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
    for (const auto& n : EnumInfo<E>::names)
        if (n.name == name) return n.value;
    return std::nullopt;
}

}  // namespace korvane::config
