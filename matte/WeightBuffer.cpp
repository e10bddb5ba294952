/*
 * Puts the packed weights into one uniform buffer and works out where each pass's window onto it
 * starts. Create sizes the windows and checks them against the context's limit first, then pads
 * and uploads, so a refusal on size creates no buffer. Release restores the empty state; Create
 * begins with it and uses it to back out of a failed upload.
 */
#include "matte/WeightBuffer.h"

#include "host/ffgl/ffglex/GLLoader.h"
#include "host/ffgl/ffglex/OwnerCheck.h"

#include <algorithm>
#include <numeric>

namespace fx::matte {
namespace {

constexpr int kTexelBytes = 16;

}  // namespace

WeightBuffer::~WeightBuffer() { ffglex::noteOwnerDestroyed(buffer_ != 0); }

bool WeightBuffer::Create(const Network& network, const PackedWeights& weights)
{
    Release();
    ffglex::drainGLErrors();
    GLint alignment = 0, largestBlock = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &largestBlock);
    // A window's offset, a whole number of texels, must also be a multiple of the alignment.
    const int bytes = std::max(alignment, 1);
    // The smallest texel step whose byte length is a multiple of the alignment: 256 bytes gives
    // 256 / 16 = 16 texels, 4 bytes gives 1.
    const int alignmentTexels = bytes / std::gcd(bytes, kTexelBytes);
    windows_ = passWeightWindows(network, weights.layers, alignmentTexels);
    if (static_cast<long long>(windows_.windowTexels) * kTexelBytes > largestBlock) {
        windows_ = {};
        return false;
    }

    int texels = weights.texelCount();
    // Every window has the common size, so a late one can run past the last weight. With 100
    // texels, a start at 96 and windows of 20, the buffer grows to 116.
    for (int start : windows_.starts)
        texels = std::max(texels, start + windows_.windowTexels);
    std::vector<float> padded = weights.texels;
    padded.resize(static_cast<size_t>(texels) * 4, 0.0f);

    GLint previous = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previous);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(padded.size() * sizeof(float)), padded.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        Release();
        return false;
    }
    return true;
}

void WeightBuffer::Release()
{
    if (buffer_ != 0)
        glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    windows_ = {};
}

}  // namespace fx::matte
