// The configuration file as the board reads it at start and on every change.
#include "config/app_config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)korvane::config::AppConfig::from_validated_toml(korvane::fuzz::bytes_of(data, size));
    return 0;
}
