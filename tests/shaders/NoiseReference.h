// CPU references of the library's hashes and noises, in float32 like the GPU: these
// functions take fract of large products, so double precision would not match a float32
// evaluation at all.
#pragma once

#include <array>

namespace shader_reference {

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;

float hash11(float p);
float hash21(Float2 p);
Float2 hash22(Float2 p);
Float3 hash32(Float2 p);
float vnoise(Float2 p);
float fbm2(Float2 p);
float snoise(Float3 v);
float fbm3(Float3 p);

}  // namespace shader_reference
