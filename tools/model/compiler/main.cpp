// qp-matte-compiler MODEL OUTPUT: reads the segmentation model (a TFLite flatbuffer) and writes
// the C++ description of its network that the plugin compiles in. Runs on the build machine.
#include "DescriptionWriter.h"
#include "MeanSplitting.h"
#include "NetworkLowering.h"
#include "PassLowering.h"
#include "ResizeOrdering.h"
#include "TargetAllocation.h"
#include "TfliteGraph.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qp-matte-compiler MODEL.tflite OUTPUT.cpp\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto network = qp::matte_compiler::lowerNetwork(qp::tflite::readGraph(bytes));
    auto passes = qp::matte_compiler::lowerPasses(network);
    qp::matte_compiler::convolveBeforeUpsampling(network, passes);
    const std::vector<int> rowMeans = qp::matte_compiler::splitLargeMeans(network, passes);
    // Every tensor as half floats, the matte too (the plugin merges the frame's and its tiles'
    // mattes into half floats anyway): measured against the recorded masks, the matte moves by
    // less than a thousandth.
    std::vector<bool> halfFloat(network.tensors.size(), true);
    // Row means stay floats: a squeeze sums them once more, and they take a few hundred texels.
    for (int t : rowMeans) halfFloat[static_cast<size_t>(t)] = false;
    const auto targets = qp::matte_compiler::allocateTargets(network, passes, halfFloat);
    std::ostringstream text;
    qp::matte_compiler::writeDescription(network, passes, targets, text);
    // Written to a side file and renamed, so that a failed run leaves no half file behind.
    const std::string partial = std::string(argv[2]) + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << text.str();
      if (!out.flush()) throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), argv[2]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qp-matte-compiler: %s: %s\n", argv[1], e.what());
    return 1;
  }
}
