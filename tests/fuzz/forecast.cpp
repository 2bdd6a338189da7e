// The weather service's answers: the points, forecast and hourly readers, and the ticker line
// made from what they read.
#include "weather/forecast.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = korvane::fuzz::bytes_of(data, size);
    (void)korvane::weather::decode_points(body);
    auto forecast = korvane::weather::decode_forecast(body);
    auto hourly = korvane::weather::decode_hourly(body);
    if (forecast && hourly) (void)korvane::weather::forecast_line(*forecast, *hourly, 7, {});
    return 0;
}
