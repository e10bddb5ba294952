// Small fixed-size vectors for the CPU references, with the few GLSL-like operations they use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace shader_reference {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;

// Vec2, Vec3 and Vec4 are aliases of std::array, so argument-dependent lookup searches std and not
// this namespace: code outside shader_reference has to bring these operators in with using.
template <size_t N>
std::array<double, N> operator+(std::array<double, N> a, const std::array<double, N>& b) {
    for (size_t i = 0; i < N; ++i) a[i] += b[i];
    return a;
}
template <size_t N>
std::array<double, N> operator-(std::array<double, N> a, const std::array<double, N>& b) {
    for (size_t i = 0; i < N; ++i) a[i] -= b[i];
    return a;
}
template <size_t N>
std::array<double, N> operator*(std::array<double, N> a, double s) {
    for (double& v : a) v *= s;
    return a;
}
template <size_t N>
std::array<double, N> operator*(double s, std::array<double, N> a) {
    return a * s;
}
template <size_t N>
std::array<double, N> operator+(std::array<double, N> a, double s) {
    for (double& v : a) v += s;
    return a;
}
template <size_t N>
double dot(const std::array<double, N>& a, const std::array<double, N>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < N; ++i) sum += a[i] * b[i];
    return sum;
}
// NaN passes through, because both comparisons with it are false and max and min then return their
// first argument.
inline double clamp01(double x) { return std::min(std::max(x, 0.0), 1.0); }
// t is not limited: mix(2, 6, 0.25) is 1.5 + 1.5 = 3, and a t outside 0..1 extrapolates.
inline double mix(double a, double b, double t) { return a * (1.0 - t) + b * t; }
template <size_t N>
std::array<double, N> mix(const std::array<double, N>& a, const std::array<double, N>& b, double t) {
    return a * (1.0 - t) + b * t;
}
inline Vec3 rgbOf(const Vec4& c) { return {c[0], c[1], c[2]}; }

}  // namespace shader_reference
