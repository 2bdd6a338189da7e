// Pictures an owner chooses or a peer sends: PNG and JPEG.
#include "platform/image.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)korvane::platform::decode_image(korvane::fuzz::bytes_of(data, size));
    return 0;
}
