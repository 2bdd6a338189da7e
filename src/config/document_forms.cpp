/*
 * Converts the whole configuration document to and from TOML and JSON by applying the generic
 * record templates to AppConfig, and measures how much of that document a TOML text sets. The
 * measuring works on the parsed tree, not on a finished AppConfig, where a key left out would look
 * the same as one set to its default. It walks the tree's entries against the record's field list
 * and descends into nested sections.
 */
#include "config/document_forms.h"

#include "config/json_form.h"

#include <string>
#include <type_traits>
#include <vector>

namespace korvane::config {

namespace {

// A value of a known key counts; a known section counts only through a known key inside it.
template <Record R>
bool sets_a_key(const detail::Node& table) {
    static const R blank{};
    bool found = false;
    for (const auto& [key, node] : table.entries) {
        for_each_field(blank, [&](const auto& fd, const auto& member) {
            using M = std::decay_t<decltype(member)>;
            // Returning only skips this field while the visit goes on, so testing found keeps a
            // hit from being overwritten.
            if (found || fd.key != key) return;
            if constexpr (Record<M>)
                found = node.kind == detail::Node::Kind::table && sets_a_key<M>(node);
            else
                found = true;
        });
        if (found) return true;
    }
    return false;
}

// Counts settings through nested sections: fullscreen plus a [ui] table with two known keys gives
// 3. Unknown keys, and a section's key that holds something other than a table, add nothing.
template <Record R>
std::size_t keys_set(const detail::Node& table) {
    static const R blank{};
    std::size_t count = 0;
    for (const auto& [key, node] : table.entries) {
        for_each_field(blank, [&](const auto& fd, const auto& member) {
            using M = std::decay_t<decltype(member)>;
            if (fd.key != key) return;
            if constexpr (Record<M>) {
                if (node.kind == detail::Node::Kind::table) count += keys_set<M>(node);
            } else {
                ++count;
            }
        });
    }
    return count;
}

}  // namespace

TomlCoverage toml_document_coverage(std::string_view text) {
    // The root keys that a default document writes, worked out once on first use; a key it leaves
    // out is not required below.
    static const std::vector<std::string> always_written = [] {
        std::vector<std::string> keys;
        auto tree = detail::parse_toml_tree(to_toml(AppConfig{}, TomlLayout::compact));
        if (tree)
            for (const auto& entry : tree->entries) keys.push_back(entry.first);
        return keys;
    }();
    auto tree = detail::parse_toml_tree(text);
    if (!tree || tree->kind != detail::Node::Kind::table) return {};
    TomlCoverage coverage{keys_set<AppConfig>(*tree), true};
    // Both lists are in ascending byte order of the keys.
    std::size_t at = 0;
    // One forward pass over both lists: keys of the text that sort before the wanted one are
    // skipped. Only root keys are compared, so a section with few keys inside still passes.
    for (const std::string& key : always_written) {
        while (at < tree->entries.size() && tree->entries[at].first < key) ++at;
        if (at == tree->entries.size() || tree->entries[at].first != key) {
            coverage.whole = false;
            break;
        }
    }
    return coverage;
}

bool toml_sets_a_document_key(std::string_view text) {
    auto tree = detail::parse_toml_tree(text);
    return tree && tree->kind == detail::Node::Kind::table && sets_a_key<AppConfig>(*tree);
}

std::string document_to_toml(const AppConfig& config, TomlLayout layout) {
    return to_toml(config, layout);
}

Result<AppConfig> document_from_toml_bytes(std::string_view bytes) {
    return from_toml_bytes<AppConfig>(bytes);
}

Result<AppConfig> document_from_toml_text(std::string_view text) {
    return from_toml_text<AppConfig>(text);
}

nlohmann::json document_to_json(const AppConfig& config) {
    return to_json_value(config);
}

std::string document_to_json_text(const AppConfig& config) {
    return json_text(to_json_value(config));
}

Result<AppConfig> document_from_json(const nlohmann::json& value) {
    return from_json_value<AppConfig>(value);
}

}  // namespace korvane::config
