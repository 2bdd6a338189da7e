#pragma once

// The weather module's public header: the forecast line, its fetch, and the refresh state.

#include "weather/fetch.h"
#include "weather/forecast.h"
#include "weather/refresh.h"
