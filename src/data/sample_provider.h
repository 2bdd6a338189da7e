#pragma once

#include "data/display_data.h"

namespace korvane::data {

// Fixed sample data of a winter weekday (15 Shvat 5786, portion Yisro) for laying out and
// demonstrating the board; only the clock, the weekday and the civil date follow the moment,
// in the system's local zone.
class SampleProvider final : public DataProvider {
public:
    DisplayData get(Moment now, std::string ticker_text) override;
};

}  // namespace korvane::data
