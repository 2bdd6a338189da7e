#include "config/document_forms.h"

#include "config/json_form.h"

namespace korvane::config {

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
