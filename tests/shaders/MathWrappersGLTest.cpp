// The guarded math wrappers evaluated on the GPU, as the main program compiles them, against
// double-precision CPU values: numeric edge cases (zero and negative bases, degenerate
// vectors, equal or reversed smoothstep edges) and ordinary values.
#include "ProbeCompare.h"
#include "ProbeSuite.h"
#include "WrapperReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using shader_probe::isNear;
using shader_probe::ProbeArguments;
using shader_probe::ProbeInputs;
using shader_probe::ProbeSuite;
using shader_probe::Tolerance;
using namespace shader_reference;

using Reference = Vec4 (*)(const Vec4& a, const Vec4& b, const Vec4& x);

// One wrapper overload: the GLSL statement that sets r from the vec4 arguments a, b and x,
// how many components of r it writes, and its CPU value.
struct WrapperCall {
    const char* name;
    const char* glsl;
    int components;
    Reference reference;
};

template <double (*F)(double, double, double)>
Vec4 perComponentWithScalarEdges(const Vec4& a, const Vec4& b, const Vec4& x) {
    return {F(a[0], b[0], x[0]), F(a[0], b[0], x[1]), F(a[0], b[0], x[2]), F(a[0], b[0], x[3])};
}
template <double (*F)(double, double, double)>
Vec4 perComponent3(const Vec4& a, const Vec4& b, const Vec4& x) {
    return {F(a[0], b[0], x[0]), F(a[1], b[1], x[1]), F(a[2], b[2], x[2]), F(a[3], b[3], x[3])};
}
template <double (*F)(double, double)>
Vec4 perComponent2(const Vec4& a, const Vec4& b, const Vec4&) {
    return {F(a[0], b[0]), F(a[1], b[1]), F(a[2], b[2]), F(a[3], b[3])};
}
template <double (*F)(double)>
Vec4 perComponent1(const Vec4& a, const Vec4&, const Vec4&) {
    return {F(a[0]), F(a[1]), F(a[2]), F(a[3])};
}
double atanOfQuotient(double yx) { return fxAtan(yx); }
double atanOfPair(double y, double x) { return fxAtan(y, x); }
template <size_t N>
Vec4 normalized(const Vec4& a, const Vec4&, const Vec4&) {
    std::array<double, N> v{};
    for (size_t i = 0; i < N; ++i) v[i] = a[i];
    const std::array<double, N> n = fxNormalize(v);
    Vec4 r{};
    for (size_t i = 0; i < N; ++i) r[i] = n[i];
    return r;
}

enum CallId {
    kSmoothstep1, kSmoothstep1x2, kSmoothstep1x3, kSmoothstep1x4, kSmoothstep2, kSmoothstep3, kSmoothstep4,
    kPow1, kPow2, kPow3, kPow4,
    kSqrt1, kSqrt2, kSqrt3, kSqrt4,
    kLog1, kLog3, kLog2of1, kLog2of3,
    kAtan2, kAtan1,
    kNormalize2, kNormalize3, kNormalize4,
};

const std::vector<WrapperCall>& wrapperCalls() {
    static const std::vector<WrapperCall> kCalls{
        {"fxSmoothstep(float, float, float)", "r.x = fxSmoothstep(a.x, b.x, x.x);", 1, perComponentWithScalarEdges<fxSmoothstep>},
        {"fxSmoothstep(float, float, vec2)", "r.xy = fxSmoothstep(a.x, b.x, x.xy);", 2, perComponentWithScalarEdges<fxSmoothstep>},
        {"fxSmoothstep(float, float, vec3)", "r.xyz = fxSmoothstep(a.x, b.x, x.xyz);", 3, perComponentWithScalarEdges<fxSmoothstep>},
        {"fxSmoothstep(float, float, vec4)", "r = fxSmoothstep(a.x, b.x, x);", 4, perComponentWithScalarEdges<fxSmoothstep>},
        {"fxSmoothstep(vec2, vec2, vec2)", "r.xy = fxSmoothstep(a.xy, b.xy, x.xy);", 2, perComponent3<fxSmoothstep>},
        {"fxSmoothstep(vec3, vec3, vec3)", "r.xyz = fxSmoothstep(a.xyz, b.xyz, x.xyz);", 3, perComponent3<fxSmoothstep>},
        {"fxSmoothstep(vec4, vec4, vec4)", "r = fxSmoothstep(a, b, x);", 4, perComponent3<fxSmoothstep>},
        {"fxPow(float, float)", "r.x = fxPow(a.x, b.x);", 1, perComponent2<fxPow>},
        {"fxPow(vec2, vec2)", "r.xy = fxPow(a.xy, b.xy);", 2, perComponent2<fxPow>},
        {"fxPow(vec3, vec3)", "r.xyz = fxPow(a.xyz, b.xyz);", 3, perComponent2<fxPow>},
        {"fxPow(vec4, vec4)", "r = fxPow(a, b);", 4, perComponent2<fxPow>},
        {"fxSqrt(float)", "r.x = fxSqrt(a.x);", 1, perComponent1<fxSqrt>},
        {"fxSqrt(vec2)", "r.xy = fxSqrt(a.xy);", 2, perComponent1<fxSqrt>},
        {"fxSqrt(vec3)", "r.xyz = fxSqrt(a.xyz);", 3, perComponent1<fxSqrt>},
        {"fxSqrt(vec4)", "r = fxSqrt(a);", 4, perComponent1<fxSqrt>},
        {"fxLog(float)", "r.x = fxLog(a.x);", 1, perComponent1<fxLog>},
        {"fxLog(vec3)", "r.xyz = fxLog(a.xyz);", 3, perComponent1<fxLog>},
        {"fxLog2(float)", "r.x = fxLog2(a.x);", 1, perComponent1<fxLog2>},
        {"fxLog2(vec3)", "r.xyz = fxLog2(a.xyz);", 3, perComponent1<fxLog2>},
        {"fxAtan(float y, float x)", "r.x = fxAtan(a.x, b.x);", 1, perComponent2<atanOfPair>},
        {"fxAtan(float)", "r.x = fxAtan(a.x);", 1, perComponent1<atanOfQuotient>},
        {"fxNormalize(vec2)", "r.xy = fxNormalize(a.xy);", 2, normalized<2>},
        {"fxNormalize(vec3)", "r.xyz = fxNormalize(a.xyz);", 3, normalized<3>},
        {"fxNormalize(vec4)", "r = fxNormalize(a);", 4, normalized<4>},
    };
    return kCalls;
}

// Each pixel runs the call its fourth argument names, so one draw covers a mixed table.
std::string probeBody() {
    std::string body = shader_probe::kProbeArgumentsGlsl;
    body += "void main()\n{\n    vec4 a = probeArg(0);\n    vec4 b = probeArg(1);\n    vec4 x = probeArg(2);\n"
            "    vec4 r = vec4(0.0);\n    switch (int(probeArg(3).x)) {\n";
    const std::vector<WrapperCall>& calls = wrapperCalls();
    for (size_t id = 0; id < calls.size(); ++id)
        body += "    case " + std::to_string(id) + ": " + calls[id].glsl + " break;\n";
    body += "    }\n    fragColor = r;\n}\n";
    return body;
}

struct WrapperCase {
    CallId call;
    Vec4 a;
    Vec4 b = {};
    Vec4 x = {};
};

class MathWrappersGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite_.start(probeBody()); }
    static void TearDownTestSuite() { suite_.stop(); }
    void SetUp() override { ASSERT_TRUE(suite_.ready()) << suite_.error(); }

    // Runs every case in one draw and compares each written component with the reference.
    static void expectMatchesReference(const std::vector<WrapperCase>& cases, Tolerance tolerance) {
        const int width = static_cast<int>(cases.size());
        ProbeArguments arguments(width, 1, 4);
        for (int i = 0; i < width; ++i) {
            const WrapperCase& c = cases[static_cast<size_t>(i)];
            auto asFloats = [](const Vec4& v) {
                return std::array<float, 4>{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
            };
            arguments.set(i, 0, 0, asFloats(c.a));
            arguments.set(i, 0, 1, asFloats(c.b));
            arguments.set(i, 0, 2, asFloats(c.x));
            arguments.set(i, 0, 3, {float(c.call), 0.0f, 0.0f, 0.0f});
        }
        ProbeInputs inputs;
        arguments.addTo(&inputs);
        const shader_probe::ProbeImage image = suite_.render(width, 1, inputs);

        for (int i = 0; i < width; ++i) {
            const WrapperCase& c = cases[static_cast<size_t>(i)];
            const WrapperCall& call = wrapperCalls()[c.call];
            // The reference sees the float32 arguments the GPU sees.
            auto stored = [](const Vec4& v) {
                return Vec4{double(float(v[0])), double(float(v[1])), double(float(v[2])), double(float(v[3]))};
            };
            const Vec4 want = call.reference(stored(c.a), stored(c.b), stored(c.x));
            const std::array<float, 4> got = image.at(i, 0);
            for (int k = 0; k < call.components; ++k)
                EXPECT_TRUE(isNear(got[k], want[k], tolerance))
                    << call.name << ", case " << i << ", component " << k << ": a = (" << c.a[0] << ", " << c.a[1]
                    << ", " << c.a[2] << ", " << c.a[3] << "), b = (" << c.b[0] << ", " << c.b[1] << ", " << c.b[2]
                    << ", " << c.b[3] << "), x = (" << c.x[0] << ", " << c.x[1] << ", " << c.x[2] << ", " << c.x[3]
                    << ")";
        }
    }

    static ProbeSuite suite_;
};

ProbeSuite MathWrappersGLTest::suite_;

TEST_F(MathWrappersGLTest, SmoothstepIsDefinedForEqualAndReversedEdges) {
    const std::vector<WrapperCase> cases{
        // Ordinary edges.
        {kSmoothstep1, {0.2}, {0.7}, {0.1}},
        {kSmoothstep1, {0.2}, {0.7}, {0.45}},
        {kSmoothstep1, {0.2}, {0.7}, {0.6}},
        {kSmoothstep1, {0.2}, {0.7}, {0.9}},
        // Equal edges: a hard step, 0 below the edge and 1 at or above it.
        {kSmoothstep1, {0.3}, {0.3}, {0.2}},
        {kSmoothstep1, {0.3}, {0.3}, {0.3}},
        {kSmoothstep1, {0.3}, {0.3}, {0.31}},
        {kSmoothstep1, {-2.0}, {-2.0}, {-2.5}},
        // Edges closer than 1e-20 count as equal; 1e-19 apart is still a ramp.
        {kSmoothstep1, {0.0}, {1e-21}, {5e-22}},
        {kSmoothstep1, {0.0}, {1e-21}, {-5e-22}},
        {kSmoothstep1, {0.0}, {1e-19}, {5e-20}},
        // a > b: falls from 1 to 0.
        {kSmoothstep1, {0.7}, {0.2}, {0.1}},
        {kSmoothstep1, {0.7}, {0.2}, {0.2}},
        {kSmoothstep1, {0.7}, {0.2}, {0.45}},
        {kSmoothstep1, {0.7}, {0.2}, {0.6}},
        {kSmoothstep1, {0.7}, {0.2}, {0.7}},
        {kSmoothstep1, {0.7}, {0.2}, {0.9}},
        // Float edges with vector x.
        {kSmoothstep1x2, {0.2}, {0.7}, {0.1, 0.45}},
        {kSmoothstep1x3, {0.3}, {0.3}, {0.2, 0.3, 0.4}},
        {kSmoothstep1x4, {0.7}, {0.2}, {0.1, 0.45, 0.6, 0.9}},
        // Vector edges: each component with its own edges, ordinary, equal and reversed mixed.
        {kSmoothstep2, {0.2, 0.7}, {0.7, 0.2}, {0.45, 0.3}},
        {kSmoothstep3, {0.3, 0.0, 0.5}, {0.3, 1.0, 0.1}, {0.3, 0.25, 0.2}},
        {kSmoothstep4, {0.3, 0.9, 0.0, -1.0}, {0.3, 0.1, 2.0, 1.0}, {0.29, 0.3, 1.5, 0.0}},
    };
    // float32 GPU vs double CPU on values within 0..1: a few ulps.
    expectMatchesReference(cases, {2e-6, 0.0});
}

TEST_F(MathWrappersGLTest, PowLimitsTheBaseTo1e30) {
    const std::vector<WrapperCase> cases{
        {kPow1, {2.0}, {3.0}},
        {kPow1, {0.5}, {-1.0}},
        {kPow1, {9.0}, {0.5}},
        {kPow1, {0.0}, {0.5}},    // 1e-15, not 0
        {kPow1, {-1.0}, {0.5}},   // 1e-15, not NaN
        {kPow1, {-8.0}, {1.0 / 3.0}},
        {kPow1, {0.0}, {0.0}},
        {kPow1, {-3.0}, {0.0}},
        {kPow1, {0.0}, {-1.0}},   // 1e30, not infinity
        {kPow1, {-2.0}, {2.0}},   // 1e-60, below float32: 0
        {kPow2, {-1.0, 4.0}, {0.5, 0.5}},
        {kPow3, {0.0, -0.25, 8.0}, {1.0, 0.5, 1.0 / 3.0}},
        {kPow4, {-5.0, 0.0, 1.0, 16.0}, {0.25, 0.25, 7.0, 0.25}},
    };
    // GPU pow is exp2(y·log2 x); with |y·log2 x| up to 100 the float32 result carries
    // ~1e-6 relative error. The absolute part only admits float32 underflow of 1e-60.
    expectMatchesReference(cases, {1e-37, 1e-5});
}

TEST_F(MathWrappersGLTest, SqrtOfNegativesIsZero) {
    const std::vector<WrapperCase> cases{
        {kSqrt1, {-4.0}}, {kSqrt1, {0.0}}, {kSqrt1, {4.0}}, {kSqrt1, {2.0}},
        {kSqrt1, {-1e-30}}, {kSqrt1, {1e-30}},
        {kSqrt2, {-1.0, 9.0}},
        {kSqrt3, {16.0, -0.5, 0.25}},
        {kSqrt4, {-2.0, 1.0, -3.0, 100.0}},
    };
    // float32 sqrt vs double: correctly rounded or within an ulp or two.
    expectMatchesReference(cases, {0.0, 1e-6});
}

TEST_F(MathWrappersGLTest, LogOfZeroAndNegativesIsLogOf1e30) {
    const std::vector<WrapperCase> cases{
        {kLog1, {0.0}}, {kLog1, {-5.0}}, {kLog1, {1.0}}, {kLog1, {2.718281828}},
        {kLog1, {1e-31}}, {kLog1, {1e-20}},
        {kLog3, {0.0, -1.0, 10.0}},
        {kLog2of1, {0.0}}, {kLog2of1, {-3.0}}, {kLog2of1, {8.0}}, {kLog2of1, {0.25}}, {kLog2of1, {1e-31}},
        {kLog2of3, {0.0, 1024.0, 0.5}},
    };
    // float32 log/log2 vs double: results up to ~100 in magnitude, ~1e-6 relative plus
    // a small absolute part near log(1) = 0.
    expectMatchesReference(cases, {2e-6, 2e-6});
}

TEST_F(MathWrappersGLTest, AtanOfTheOriginIsZeroAndQuadrantsAreKept) {
    const std::vector<WrapperCase> cases{
        {kAtan2, {0.0}, {0.0}},
        {kAtan2, {1e-21}, {-1e-21}},   // both below 1e-20: the origin
        {kAtan2, {1e-21}, {0.0}},
        {kAtan2, {1.0}, {1.0}},
        {kAtan2, {1.0}, {-1.0}},
        {kAtan2, {-1.0}, {-1.0}},
        {kAtan2, {-1.0}, {1.0}},
        {kAtan2, {2.0}, {0.0}},
        {kAtan2, {-0.5}, {0.0}},
        {kAtan2, {1e-19}, {-1e-19}},   // above the threshold: a real direction
        {kAtan2, {0.3}, {-2.0}},
        {kAtan1, {1.0}},
        {kAtan1, {-1e10}},
        {kAtan1, {0.0}},
    };
    // float32 GPU atan is a polynomial approximation: llvmpipe's is 3.3e-6 off at ±pi/4.
    expectMatchesReference(cases, {1e-5, 0.0});
}

TEST_F(MathWrappersGLTest, NormalizeOfDegenerateVectorsIsSafe) {
    const std::vector<WrapperCase> cases{
        {kNormalize2, {0.0, 0.0}},
        {kNormalize2, {3e-21, 4e-21}},   // length 5e-21: degenerate
        {kNormalize2, {3e-18, 4e-18}},   // tiny but a direction
        {kNormalize2, {-5.0, 12.0}},
        {kNormalize3, {0.0, 0.0, 0.0}},  // (0, 0, 1): facing the viewer
        {kNormalize3, {0.0, 0.0, -1e-25}},
        {kNormalize3, {1e-18, -2e-18, 2e-18}},
        {kNormalize3, {3.0, 0.0, -4.0}},
        {kNormalize4, {0.0, 0.0, 0.0, 0.0}},
        {kNormalize4, {0.0, 0.0, 0.0, 1e-21}},
        {kNormalize4, {2e-18, 0.0, 0.0, 0.0}},
        {kNormalize4, {1.0, 1.0, 1.0, 1.0}},
    };
    // float32 length and division vs double: a few ulps of unit-length components.
    expectMatchesReference(cases, {2e-6, 0.0});
}

}  // namespace
