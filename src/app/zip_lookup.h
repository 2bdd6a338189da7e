#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/channel.h"
#include "core/result.h"
#include "platform/http.h"

namespace korvane::app {

struct ZipLookupResult {
    std::string zip;
    std::string label;
    double latitude = 0;
    double longitude = 0;
    bool operator==(const ZipLookupResult&) const = default;
};

// The five-digit code in a typed entry (its first five ASCII digits), or nothing with fewer.
std::optional<std::string> normalize_us_zip(std::string_view typed);

// The largest answer read; a larger one fails the lookup.
inline constexpr std::size_t kMostZipAnswerBytes = 64 * 1024;

// The service's answer read into a result, or the error text for the owner. Its texts come
// without control characters and cut to a place name's length.
Result<ZipLookupResult> parse_zip_answer(const std::string& zip, std::string_view body);

// One blocking lookup of `zip` at the service's base address (no trailing slash).
Result<ZipLookupResult> lookup_zip(const std::string& base, const std::string& zip,
                                   const platform::HttpOptions& http = {});

// Starts the lookup on a worker and returns at once; the answer arrives once on the channel.
OneshotReceiver<Result<ZipLookupResult>> start_zip_lookup(std::string zip, std::string base,
                                                          platform::HttpOptions http = {});

}  // namespace korvane::app
