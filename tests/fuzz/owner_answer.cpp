// The owner service's answers: every reader is given the same body.
#include "fuzz_input.h"
#include "remote/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = korvane::fuzz::bytes_of(data, size);
    (void)korvane::remote::read_pairing_result(body);
    (void)korvane::remote::read_remote_config_response(body);
    (void)korvane::remote::read_sync_response(body);
    (void)korvane::remote::read_screenshot_upload_response(body);
    (void)korvane::remote::read_credential_rotation_response(body);
    return 0;
}
