#pragma once

#include <string>

#include "data/display_data.h"

namespace korvane::data {

// One DisplayData as one line of JSON: every field by its name, time lists as arrays of
// {time_text, label, time, is_next} with `time` as "HH:MM:SS". Invalid UTF-8 is replaced.
std::string display_data_json(const DisplayData& data);

}  // namespace korvane::data
