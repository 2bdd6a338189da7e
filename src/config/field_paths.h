#pragma once

// The configuration key of a value found by where it lives in a document: the settings window
// hands its fields a record of the working copy and one of its members, and the key comes from
// the descriptors, as validation writes it ("classes.items[2].time").

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "config/fields.h"

namespace korvane::config {

namespace detail {

inline std::string joined_key(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

template <class T, class M>
bool find_path_in(const M& value, const std::string& at, const T* target, std::string& found);

template <class T, Record R>
bool find_path_in_record(const R& record, const std::string& at, const T* target, std::string& found) {
    bool done = false;
    for_each_field(record, [&](const auto& descriptor, const auto& value) {
        if (!done) done = find_path_in<T>(value, joined_key(at, descriptor.key), target, found);
    });
    return done;
}

// A record and its first member share an address: only a value of the target's type matches.
template <class T, class M>
bool find_path_in(const M& value, const std::string& at, const T* target, std::string& found) {
    if constexpr (std::is_same_v<M, T>) {
        if (&value == target) {
            found = at;
            return true;
        }
    }
    if constexpr (Record<M>) {
        return find_path_in_record<T>(value, at, target, found);
    } else if constexpr (is_vector<M>::value) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (find_path_in<T>(value[i], at + "[" + std::to_string(i) + "]", target, found)) return true;
    }
    return false;
}

template <class T, Record R>
void find_member_paths(const std::string& at, std::vector<std::string>& found);

template <class T, class Descriptor>
void find_member_paths_at(const Descriptor& descriptor, const std::string& at, std::vector<std::string>& found) {
    using M = typename Descriptor::member_type;
    const std::string key = joined_key(at, descriptor.key);
    if constexpr (std::is_same_v<M, T>)
        found.push_back(key);
    else if constexpr (Record<M>)
        find_member_paths<T, M>(key, found);
}

template <class T, Record R>
void find_member_paths(const std::string& at, std::vector<std::string>& found) {
    std::apply([&](const auto&... descriptor) { (find_member_paths_at<T>(descriptor, at, found), ...); },
               RecordInfo<R>::fields);
}

}  // namespace detail

// The key of the value at `target` inside `root` (a record of it, a member, an entry of a list);
// nothing when it lies elsewhere, and an empty key for the root itself.
template <Record Root, class T>
std::optional<std::string> key_path_at(const Root& root, const T& target) {
    std::string found;
    if (!detail::find_path_in<T>(root, std::string(), &target, found)) return std::nullopt;
    return found;
}

// The key of the one record of type T held in a Root (outside lists); nothing when it holds none
// or several, which only where they are can tell apart.
template <class T, Record Root>
const std::optional<std::string>& key_path_of_type() {
    // The types alone decide it: found once.
    static const std::optional<std::string> path = [] {
        std::vector<std::string> found;
        detail::find_member_paths<T, Root>(std::string(), found);
        return found.size() == 1 ? std::optional<std::string>(found.front()) : std::nullopt;
    }();
    return path;
}

}  // namespace korvane::config
