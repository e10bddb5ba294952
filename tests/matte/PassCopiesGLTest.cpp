// The pass-drawing routine's copies, as the matte's batches use them: a target of several
// pictures spaced apart is drawn copy by copy in one draw, and the rows between them stay as they were.
#include "MatteGLTest.h"
#include "host/ffgl/ffglex/FFGLFBO.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "matte/MatteProgram.h"
#include "pipeline/PassDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qp::test {
namespace {

using PassCopiesGLTest = MatteGLTest;

TEST_F(PassCopiesGLTest, EachCopyIsDrawnAtItsRowsAndNothingBetweenThem)
{
    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    ffglex::FFGLShader program;
    // Each fragment writes its own row, so a copy drawn at the wrong rows shows.
    ASSERT_TRUE(fx::matte::compileMatteProgram(program,
        "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0, gl_FragCoord.y, 0.0, 1.0); }\n",
        "test"));
    ffglex::FFGLFBO target;
    constexpr int kWidth = 3, kHeight = 2, kCopies = 3, kStride = 5, kRows = kStride * (kCopies - 1) + kHeight + 2;
    ASSERT_TRUE(target.Create(kWidth, kRows, GL_RGBA32F));
    fx::clearTargets({&target});

    struct Case {
        const char* what;
        fx::PassTarget where;
        std::vector<int> drawnRows;
    };
    const Case cases[] = {
        {"one copy", fx::PassTarget(target.GetGLID(), kWidth, kHeight), {0, 1}},
        {"three copies five rows apart", fx::PassTarget(target.GetGLID(), kWidth, kHeight).Copies(kCopies, kStride),
            {0, 1, 5, 6, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::clearTargets({&target});
        fx::drawPass("test", program, c.where, quad, {}, {});
        const std::vector<std::array<float, 4>> texels = readTexels(target.GetTextureID(), kWidth, kRows);
        for (int y = 0; y < kRows; ++y) {
            const bool drawn = std::find(c.drawnRows.begin(), c.drawnRows.end(), y) != c.drawnRows.end();
            for (int x = 0; x < kWidth; ++x) {
                const std::array<float, 4>& t = texels[static_cast<size_t>(y) * kWidth + x];
                EXPECT_EQ(t[0], drawn ? 1.0f : 0.0f) << "row " << y << ", column " << x;
                if (drawn) {
                    EXPECT_EQ(t[1], y + 0.5f) << "row " << y;
                }
            }
        }
    }
    target.Release();
    program.FreeGLResources();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qp::test
