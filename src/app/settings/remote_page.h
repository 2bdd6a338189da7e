#pragma once

#include <string>
#include <string_view>

#include "app/settings/config_ui.h"

// The Remote page's address rules, shared by its drawing and its tests.
namespace korvane::app {

// `service_url` with every trailing "/" removed (blanks kept) and "/companion/": the owner's page.
std::string companion_address(std::string_view service_url);
// START PAIRING needs an address that begins with "https://" once blanks are trimmed.
bool pairing_allowed(std::string_view service_url);

}  // namespace korvane::app
