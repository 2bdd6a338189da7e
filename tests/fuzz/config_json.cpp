// A configuration document in its JSON form, as the owner service sends one; no message about it
// shows the board's credential.
#include <string>

#include "config/app_config.h"
#include "config/document_forms.h"
#include "config/json_form.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = korvane::fuzz::bytes_of(data, size);
    const auto token = korvane::fuzz::given_token(text);
    const auto hidden = [&](const std::string& message) {
        if (token) korvane::fuzz::require(message.find(*token) == std::string::npos, "a message shows the token");
    };
    auto value = korvane::config::parse_json_text(text);
    if (!value) return hidden(value.error()), 0;
    auto document = korvane::config::document_from_json(*value);
    if (!document) return hidden(document.error()), 0;
    document->normalize_runtime(false);
    for (const auto& message : document->validation_errors()) hidden(message);
    return 0;
}
