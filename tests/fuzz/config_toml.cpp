// The configuration file as the board reads it at start and on every change; no message of a
// file that does not load shows the board's credential.
#include <string>

#include "config/app_config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = korvane::fuzz::bytes_of(data, size);
    auto config = korvane::config::AppConfig::from_validated_toml(text);
    if (config) return 0;
    if (const auto token = korvane::fuzz::given_token(text))
        korvane::fuzz::require(config.error().find(*token) == std::string::npos, "a message shows the token");
    return 0;
}
