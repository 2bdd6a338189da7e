#pragma once

#include <string>
#include <string_view>

#include "app/settings/config_ui.h"
#include "data/zone.h"
#include "remote/manager.h"

// The Remote page's address rules, shared by its drawing and its tests.
namespace korvane::app {

// `service_url` with every trailing "/" removed (blanks kept) and "/companion/": the owner's page.
std::string companion_address(std::string_view service_url);
// START PAIRING needs an address that begins with "https://" once blanks are trimmed.
bool pairing_allowed(std::string_view service_url);
// "Remote management is failing. The last check, on February 12, 2026 at 10:00:05, failed: "
// and the cause, the time in `zone`; nothing while the polls succeed.
std::optional<std::string> poll_failure_note(const std::optional<remote::PollFailure>& failure, const data::Zone& zone);
// "The last configuration from the service was refused on February 12, 2026 at 10:00:05: " and
// the reason; nothing once a configuration has been applied.
std::optional<std::string> refusal_note(const std::optional<remote::PollFailure>& refusal, const data::Zone& zone);

}  // namespace korvane::app
