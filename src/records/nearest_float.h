// The 32-bit float nearest to a number read as a double. From the midpoint
// between the largest float and the next power of two on, the nearest is an
// infinity; a plain conversion would be undefined there.
#pragma once

#include <cmath>
#include <limits>

inline float nearest_float(double value)
{
    constexpr double ROUNDS_TO_INFINITY = 0x1.ffffffp127;
    if (std::fabs(value) >= ROUNDS_TO_INFINITY)
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
