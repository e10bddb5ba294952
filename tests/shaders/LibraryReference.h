// CPU references of the common library's colour, input, mask and relighting functions, in
// double precision, with textures sampled as GL samples them (bilinear, clamp to edge).
#pragma once

#include "CpuVector.h"

#include <cstdint>
#include <vector>

namespace shader_reference {

// RGBA texels, width × height, bottom row first, as uploaded to the GPU.
struct CpuTexture {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    Vec4 texel(int x, int y) const;  // indices clamped to the edge
    Vec4 sample(Vec2 coordinate) const;  // bilinear between texel centres
};

// What the library reads besides its arguments.
struct LibraryFrame {
    CpuTexture inputTexture;
    Vec2 maxUV{1.0, 1.0};
    CpuTexture maskField;
    Vec2 fieldTexel{0.0, 0.0};
    Vec2 resolution{1.0, 1.0};
    double time = 0.0;
    double scope = 0.0;
    double maskSource = 0.0;
    double lumaKey = 0.0;
};

double luma(const Vec3& c);
Vec3 hex(int32_t h);
Vec3 grad4(double t, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
Vec4 outPM(const Vec3& c, double a);
Vec4 safePM(const Vec4& c);
Vec4 over(const Vec4& top, const Vec4& under);
// Returns (col, alpha) after laying hud over them.
Vec4 hudOver(const Vec3& col, double alpha, const Vec4& hud);
Vec2 rotate(double angle, const Vec2& v);  // rot2(angle) × v

Vec4 field(const LibraryFrame& frame, const Vec2& p);
Vec4 srcPM(const LibraryFrame& frame, const Vec2& p);
Vec3 srcRGB(const LibraryFrame& frame, const Vec2& p);
double maskAt(const LibraryFrame& frame, const Vec2& p);
Vec3 vol3D(const LibraryFrame& frame, const Vec3& col, const Vec2& uv, float amt);
Vec4 rimTube3(const LibraryFrame& frame, const Vec2& uv, float width, const Vec3& c0, const Vec3& c1,
              const Vec3& hi, double gloss, double inset, double lumpy);

}  // namespace shader_reference
