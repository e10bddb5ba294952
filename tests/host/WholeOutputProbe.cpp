/*
 * Draws one frame with the probe switch set in the environment, reads the whole output back as
 * floats and cuts the probed corner out of such a readback.
 */
#include "tests/host/WholeOutputProbe.h"

#include "tests/unit/ScopedEnvironmentVariable.h"

namespace qptest {

std::vector<float> processAndReadWhole(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                                       hostlib::HostFramebuffer& output, const hostlib::ViewportStruct& viewport,
                                       const char* probe)
{
    output.clear(-1.0f, -1.0f, -1.0f, -1.0f);
    {
        // The inner block ends the switch's life before the readback.
        const testenv::ScopedEnvironmentVariable probeSwitch("QP_PROBE", std::string(probe));
        EXPECT_EQ(instance.process(input, output, viewport), hostlib::result::kSuccess);
    }
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    return output.readRGBAFloat();
}

maskref::Texture lowerLeft(const std::vector<float>& pixels, uint32_t outputWidth, int width, int height)
{
    maskref::Texture region(width, height);
    // Rows advance by the output's width, not the region's: at outputWidth 100, pixel (2, 1)
    // starts at (1 * 100 + 2) * 4 = 408.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                region.at(x, y)[c] = pixels[(size_t(y) * outputWidth + size_t(x)) * 4 + size_t(c)];
    return region;
}

}  // namespace qptest
