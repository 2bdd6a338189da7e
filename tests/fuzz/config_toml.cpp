// The configuration file as the board reads it at start and on every change; no message of a
// file that does not load shows the board's credential. The parser is given long runs shortened:
// the text must read to the same tree, or the same error, as when it is given all of it.
#include <string>

#include "config/app_config.h"
#include "fuzz_input.h"
#include "support/toml_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = korvane::fuzz::bytes_of(data, size);
    korvane::fuzz::require(
        korvane::config::testing::reading(text, true) == korvane::config::testing::reading(text, false),
        "the shortened text reads otherwise than the whole");
    auto config = korvane::config::AppConfig::from_validated_toml(text);
    if (config) return 0;
    const auto token = korvane::fuzz::given_token(text);
    if (!token || config.error().find(*token) == std::string::npos) return 0;
    const auto other = korvane::config::AppConfig::from_validated_toml(korvane::fuzz::with_other_token(text, *token));
    korvane::fuzz::require(!other && other.error().find(*token) != std::string::npos, "a message shows the token");
    return 0;
}
