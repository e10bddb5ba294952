// Instances rendering at a reduced scale borrow their intermediate target from one pool per
// GL context: seen from the host, N instances at one size cost one extra texture.
#include "tests/host/PluginTestSupport.h"

namespace {

constexpr uint32_t kRenderScale = 22;
constexpr float kHalfScale = 3.0f;        // "50%"
// Mask A/B, the mask, motion, physics and velocity pairs, the flow gradients, the bodies' six
// targets on the grid of cells, the inertia spread; and the texture the passes read as "no
// person matte".
constexpr int kFieldTexturesPerInstance = 18 + 1;

class RenderTargetPoolGLTest : public qptest::GLTest {
protected:
    // Returns null if instantiation failed, which each test asserts on before rendering.
    std::unique_ptr<hostlib::PluginInstance> halfScaleInstance(uint32_t w, uint32_t h)
    {
        auto instance = instantiate(w, h);
        if (instance) {
            EXPECT_EQ(instance->setParam(kRenderScale, kHalfScale), hostlib::result::kSuccess);
        }
        return instance;
    }
    static void render(hostlib::PluginInstance& instance, uint32_t w, uint32_t h)
    {
        qptest::processUniformFrame(instance, w, h, 200);
    }
    // Counts every texture in the context, not just the pool's, so the tests compare against a
    // base taken before they create instances.
    static int texturesNow() { return hostlib::countGLObjects().textures; }
};

TEST_F(RenderTargetPoolGLTest, InstancesOfOneSizeShareOneTarget)
{
    const int base = texturesNow();
    auto first = halfScaleInstance(64, 48);
    auto second = halfScaleInstance(64, 48);
    ASSERT_TRUE(first && second);
    render(*first, 64, 48);
    // 13 field textures plus the borrowed target: 14 above base.
    EXPECT_EQ(texturesNow(), base + kFieldTexturesPerInstance + 1);
    render(*second, 64, 48);
    // Two sets of 13 and still one target, so 27 above base; a target of its own would make it 28.
    EXPECT_EQ(texturesNow(), base + 2 * kFieldTexturesPerInstance + 1) << "the second instance made its own";

    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_EQ(texturesNow(), base + kFieldTexturesPerInstance + 1) << "shared target released too early";
    // Rendering again after the first instance has gone shows that the survivor can still use the
    // shared target, not merely that a texture is still counted.
    render(*second, 64, 48);
    EXPECT_CLEAN_GL(second->deinstantiate());
    // The last user's departure must free the target along with the fields.
    EXPECT_EQ(texturesNow(), base);
}

TEST_F(RenderTargetPoolGLTest, AnotherSizeGetsItsOwnTarget)
{
    const int base = texturesNow();
    auto small = halfScaleInstance(64, 48);
    auto wide = halfScaleInstance(96, 48);
    ASSERT_TRUE(small && wide);
    render(*small, 64, 48);
    render(*wide, 96, 48);
    // The widths differ, so neither instance can borrow the other's target: 26 field textures plus
    // 2.
    EXPECT_EQ(texturesNow(), base + 2 * kFieldTexturesPerInstance + 2);
    EXPECT_CLEAN_GL(small->deinstantiate());
    EXPECT_CLEAN_GL(wide->deinstantiate());
    EXPECT_EQ(texturesNow(), base);
}

TEST_F(RenderTargetPoolGLTest, BackAtFullScaleTheSlotKeepsItsTargetUntilDeInit)
{
    const int base = texturesNow();
    auto instance = halfScaleInstance(64, 48);
    ASSERT_TRUE(instance);
    render(*instance, 64, 48);
    ASSERT_EQ(instance->setParam(kRenderScale, 1.0f), hostlib::result::kSuccess);  // "Full"
    // The frame at full scale gives the instance its chance to drop the target; the count must
    // stay at 14 above base until it is deinstantiated.
    render(*instance, 64, 48);
    EXPECT_EQ(texturesNow(), base + kFieldTexturesPerInstance + 1);
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(texturesNow(), base);
}

}  // namespace
