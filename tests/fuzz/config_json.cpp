// A configuration document in its JSON form, as the owner service sends one.
#include "config/app_config.h"
#include "config/document_forms.h"
#include "config/json_form.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = korvane::config::parse_json_text(korvane::fuzz::bytes_of(data, size));
    if (!value) return 0;
    auto document = korvane::config::document_from_json(*value);
    if (!document) return 0;
    document->normalize_runtime(false);
    (void)document->validation_errors();
    return 0;
}
