// "Mask_Source" "Person Matte" in the shipped binary (also the DLL under wine): its GL objects
// are made only when it is chosen, shared by the instances on a context, frames stay clean, and
// DeInitGL releases everything.
#include "matte/NetworkDescription.h"
#include "tests/host/FieldProbeSupport.h"

namespace {

namespace param = qptest::param;
using PersonMatteLifecycleGLTest = qptest::GLTest;


void processFrame(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                  const hostlib::HostFramebuffer& output)
{
    EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
}

// The fixture's instances make all a first use needs in its first frame (FX_FIRST_USE_WAITS), so
// the matte is whole in the frame that chooses it; the frames after it run the matte as every
// later frame does, so that anything a frame of it adds shows in the counts.
void processFramesWithTheMatte(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                               const hostlib::HostFramebuffer& output)
{
    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame)
        processFrame(instance, input, output);
}

TEST_F(PersonMatteLifecycleGLTest, TheMatteIsMadeOnlyWhenChosenAndReleasedAtDeInitGL)
{
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(64, 36, nullptr));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(64, 36, GL_RGBA8));
    const std::set<GLuint> before = qptest::liveTextures();
    const std::set<GLuint> buffersBefore = qptest::liveBuffers();
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kScope, 1.0f);
    processFrame(*instance, input, output);
    const size_t withoutMatte = qptest::liveTextures().size();
    const size_t buffersWithoutMatte = qptest::liveBuffers().size();

    qptest::setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
    processFramesWithTheMatte(*instance, input, output);
    const size_t withMatte = qptest::liveTextures().size();
    // The pooled targets, the crops' texture and the weights' buffer; the merging of the crops'
    // mattes (rows, shares, merged); the instance's refinement of the matte (its motion and state
    // pairs, the windows' models and the model) and its crops' placement (the grid, the crops' pair).
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    EXPECT_EQ(withMatte - withoutMatte, static_cast<size_t>(network.targetCount) + 1 + 3 + 6 + 3);
    EXPECT_EQ(qptest::liveBuffers().size() - buffersWithoutMatte, 1u);

    // Another source again: the matte stays made (no new objects), and nothing runs for it.
    qptest::setParam(*instance, param::kMaskSource, 0.0f);
    processFrame(*instance, input, output);
    EXPECT_EQ(qptest::liveTextures().size(), withMatte);

    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(qptest::liveTextures(), before);
    EXPECT_EQ(qptest::liveBuffers(), buffersBefore);
    output.release();
    input.release();
}

// Two instances choosing the matte on one context hold one network: the second adds no texture,
// each draws what it draws alone, and the network goes with the last instance that holds it.
TEST_F(PersonMatteLifecycleGLTest, InstancesOnAContextShareOneNetwork)
{
    constexpr uint32_t kWidth = 64, kHeight = 36;
    std::vector<uint8_t> picture(4 * kWidth * kHeight);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 37) % 251);
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(kWidth, kHeight, picture.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kWidth, kHeight, GL_RGBA8));
    const std::set<GLuint> before = qptest::liveTextures();
    auto matteInstance = [&] {
        auto instance = instantiate(kWidth, kHeight);
        if (instance) {
            qptest::setParam(*instance, param::kScope, 1.0f);
            qptest::setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
        }
        return instance;
    };
    // Each made, then one frame on another mask source, so that both next read the matte with a
    // fresh history after the same number of frames.
    auto playToTheMatte = [&](hostlib::PluginInstance& instance) {
        processFramesWithTheMatte(instance, input, output);
        qptest::setParam(instance, param::kMaskSource, 0.0f);
        processFrame(instance, input, output);
        qptest::setParam(instance, param::kMaskSource, param::kMaskSourcePersonMatte);
    };
    auto first = matteInstance();
    ASSERT_TRUE(first);
    playToTheMatte(*first);
    const size_t withOne = qptest::liveTextures().size();
    auto second = matteInstance();
    ASSERT_TRUE(second);
    playToTheMatte(*second);
    processFrame(*first, input, output);
    const std::vector<uint8_t> firstFrame = output.readRGBA8();

    // The second instance's first frame with the matte is the first one's: the shared tensors
    // hold nothing that one instance leaves for the other.
    processFrame(*second, input, output);
    EXPECT_EQ(output.readRGBA8(), firstFrame);
    const size_t withTwo = qptest::liveTextures().size();
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    // The network's targets and crops, and the merging of its tiles' (rows, shares, merged).
    const size_t networkTextures = static_cast<size_t>(network.targetCount) + 1 + 3;
    EXPECT_LE(withTwo - withOne, withOne - before.size() - networkTextures)
        << "the second instance made a network of its own";

    // The first one gone, the network stays for the second; with it, nothing is left.
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_GE(qptest::liveTextures().size() - before.size(), withTwo - withOne + networkTextures);
    processFrame(*second, input, output);
    EXPECT_CLEAN_GL(second->deinstantiate());
    EXPECT_EQ(qptest::liveTextures(), before);
    output.release();
    input.release();
}

}  // namespace
