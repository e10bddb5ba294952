// CPU references of the guarded math wrappers, in double precision.
#pragma once

#include "CpuVector.h"

#include <cmath>

namespace shader_reference {

inline double fxPow(double x, double y) { return std::pow(std::max(x, 1e-30), y); }
inline double fxSqrt(double x) { return std::sqrt(std::max(x, 0.0)); }
inline double fxLog(double x) { return std::log(std::max(x, 1e-30)); }
inline double fxLog2(double x) { return std::log2(std::max(x, 1e-30)); }
inline double fxAtan(double y, double x) {
    return (std::abs(x) < 1e-20 && std::abs(y) < 1e-20) ? 0.0 : std::atan2(y, x);
}
inline double fxAtan(double yx) { return std::atan(yx); }

// A degenerate vec3 becomes (0, 0, 1); degenerate vec2 and vec4 become zero.
template <size_t N>
std::array<double, N> fxNormalize(const std::array<double, N>& v) {
    const double length = std::sqrt(dot(v, v));
    if (length > 1e-20) return v * (1.0 / length);
    std::array<double, N> fallback{};
    if (N == 3) fallback[N - 1] = 1.0;
    return fallback;
}

// Equal edges make a hard step at a; a > b gives a falling ramp.
inline double fxSmoothstep(double a, double b, double x) {
    const double d = b - a;
    const double t = std::abs(d) < 1e-20 ? (x >= a ? 1.0 : 0.0) : clamp01((x - a) / d);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace shader_reference
