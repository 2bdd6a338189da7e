#pragma once

#include <type_traits>

#include "app/settings/kit.h"
#include "config/fields.h"

namespace korvane::app {

// The range of a number field on a setting: the bounds its descriptor declares, so the field
// holds the value where validation accepts it.
template <class R, class T>
kit::Range<T> setting_range(T R::*member, float speed = std::is_integral_v<T> ? 0.25f : 1.0f) {
    const config::Bounds<T> bounds = config::bounds_of(member);
    return {bounds.min, bounds.max, speed};
}

}  // namespace korvane::app
