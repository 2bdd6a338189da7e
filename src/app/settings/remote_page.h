#pragma once

#include <string>
#include <string_view>

#include "app/settings/config_ui.h"
#include "core/channel.h"
#include "core/result.h"
#include "remote/pairing.h"

// The Remote page's pairing state outside drawing: what an answer does to the working copy.
namespace korvane::app {

// `service_url` with every trailing "/" removed (blanks kept) and "/companion/": the owner's page.
std::string companion_address(std::string_view service_url);
// START PAIRING needs an address that begins with "https://" once blanks are trimmed.
bool pairing_allowed(std::string_view service_url);

// Applies one look at `pairing_rx` to the state: nothing while no answer is there; otherwise the
// receiver is dropped and the status (and, on success, the working copy's credentials) set.
void apply_pairing_answer(ConfigUi& ui, Received<Result<remote::PairingResult>> answer);
// Looks at `pairing_rx` without waiting and applies what it finds; true while an answer is still
// outstanding (the window then asks for a repaint soon).
bool collect_pairing_answer(ConfigUi& ui);

}  // namespace korvane::app
