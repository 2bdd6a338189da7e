// The per-day files an owner or a dataset puts beside the configuration.
#include "data/day_files.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = korvane::fuzz::bytes_of(data, size);
    (void)korvane::data::parse_day_overrides(bytes);
    (void)korvane::data::parse_hayom_yom_dataset(bytes);
    return 0;
}
