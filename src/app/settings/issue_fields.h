#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"

namespace korvane::app {

// The configuration keys of the fields that one validation issue of `config` is about, so the
// pages can outline them: "location.latitude", "services.mincha[1]",
// "services.rules[0].offset_minutes". Nothing when the issue names no single field.
std::vector<std::string> issue_field_keys(const config::AppConfig& config, std::string_view issue);

}  // namespace korvane::app
