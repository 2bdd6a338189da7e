#pragma once

#include <chrono>

namespace korvane {

// A UTC moment as the display clock gives it. Microseconds, so that every civil year from 1 to
// 9999 can be represented (a count of nanoseconds ends in 2262).
using Moment = std::chrono::sys_time<std::chrono::microseconds>;

}  // namespace korvane
