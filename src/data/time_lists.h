#pragma once

#include <vector>

#include "config/config.h"
#include "data/display_data.h"
#include "schedule/service_times.h"

namespace korvane::data {

// The tefillah rows of the day's service times, in their order, labelled in the language.
std::vector<TimeLabel> tefillah_rows(const std::vector<schedule::ServiceTime>& times, config::DisplayLanguage language);

// The class rows, sorted by time (equal times keep their order); items whose time does not
// parse are left out, as validation reports them.
std::vector<TimeLabel> class_rows(const config::ClassesConfig& classes);

}  // namespace korvane::data
