// The masks recorded from the model's own solution (oracle/: frames and masks, what produced
// them in oracle/RECORDED.md) and how closely a matte must follow them, shared by the CPU
// reference's test and the GL network's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qp::test {

// Opencv-doc frames with people, 256 × 144, named as in oracle/frames and oracle/masks: the
// last three a crowd far off, a group close together, people cut by the frame's edges.
extern const char* const kOracleFrames[9];

// The recorded masks are 8-bit and come from another float implementation (other summation
// order, WebAssembly SIMD): measured 0.0004 at most over these frames, so 1/255 leaves room
// while a wrong layer (a shifted pad, a swapped weight order) lands far above it.
constexpr double kMaxMeanAbsoluteDifference = 1.0 / 255.0;
// Pixels over 0.5 in either mask: measured 0.999 pooled. Per frame only where the subject
// covers enough pixels for the ratio to mean something.
constexpr double kMinPooledIoU = 0.98;
constexpr double kMinFrameIoU = 0.95;
constexpr int kMinPixelsForFrameIoU = 200;
// The pooled union must be this large for the frames to show people at all.
constexpr long long kMinPooledUnion = 10000;

struct OracleImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // rows from the top, `channels` bytes a pixel
};

// `channels` 3 for a frame (RGB), 1 for a mask; empty when the file cannot be read.
OracleImage loadOracleImage(const std::string& folder, const std::string& name, int channels);
// A frame as RGBA rows from the bottom, as a host hands a picture over in a texture.
OracleImage loadOracleFrameBottomUp(const std::string& name);
// A frame (RGB, as loaded) at twice its size, each pixel a 2 × 2 block, as opaque RGBA rows from
// the bottom: the input pass's four taps then land on the block's four pixels, so the network
// sees the frame itself, as the recorded solution did. (At its own size the taps would average
// neighbours, the way they average any picture larger than the network's input.)
OracleImage doubledBottomUp(const OracleImage& frame);

// A matte (probabilities, rows from the top) against a recorded mask of the same size.
struct MaskAgreement {
    double meanAbsoluteDifference = 0;
    int intersection = 0, unionCount = 0;  // of the pixels over 0.5
    double iou() const { return unionCount > 0 ? static_cast<double>(intersection) / unionCount : 1.0; }
};
// A matte of another size than the mask agrees with it nowhere (an infinite difference).
MaskAgreement compareWithOracle(const OracleImage& mask, const std::vector<float>& matte);

// Holds each frame's agreement to the thresholds above, printing it, and pools the frames for
// the whole set's IoU.
class OracleScore {
public:
    void expectFrameAgrees(const char* name, const MaskAgreement& agreement);
    void expectPooledAgrees() const;

private:
    long long intersection_ = 0, union_ = 0;
};

}  // namespace qp::test
