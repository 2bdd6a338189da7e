// Addresses from the configuration and from peers; a parsed address gives its origin.
#include "platform/url.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto url = korvane::platform::parse_url(korvane::fuzz::bytes_of(data, size));
    if (url) (void)url->origin();
    return 0;
}
