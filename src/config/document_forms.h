#pragma once

// The document's two written forms, instantiated once here so callers need not compile the
// generic readers and writers themselves.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/toml_form.h"
#include "core/result.h"

namespace korvane::config {

// The file layout (as saved) or the compact one (the settings window's change check and clipboard).
std::string document_to_toml(const AppConfig& config, TomlLayout layout);
// Bytes that must be UTF-8, as a file holds them.
Result<AppConfig> document_from_toml_bytes(std::string_view bytes);
// Text already known to be UTF-8, such as pasted text; the error is the display text.
Result<AppConfig> document_from_toml_text(std::string_view text);
// True when TOML text that reads sets at least one key of the document: a text of unknown keys
// only (a misspelt section) reads as the defaults, which must never pass for a setup.
bool toml_sets_a_document_key(std::string_view text);
// How a TOML text that reads stands to a backup: how many keys of the document it sets (a value
// of a known key each, inside known sections), and whether it holds every root key and section
// that a document's text always holds. A fragment (one section copied from an editor) would
// put every other setting back to its default.
struct TomlCoverage {
    std::size_t keys_set = 0;
    bool whole = false;
};
TomlCoverage toml_document_coverage(std::string_view text);

nlohmann::json document_to_json(const AppConfig& config);
// The compact text sent to the owner service.
std::string document_to_json_text(const AppConfig& config);
Result<AppConfig> document_from_json(const nlohmann::json& value);

}  // namespace korvane::config
