// A TFLite model's single subgraph read into plain values: tensors with their constant data
// (float16 and float32 as float), operators with the options the matte network uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qp::tflite {

struct GraphTensor {
  std::string name;
  std::vector<int> shape;
  int type = 0;                 // TensorType
  std::vector<float> constant;  // empty for activations
};

struct GraphOperator {
  int builtinCode = 0;          // BuiltinOperator
  std::string customCode;       // for Custom
  std::vector<int> inputs;      // tensor indices, -1 for an omitted optional input
  std::vector<int> outputs;
  // Options, filled for the operators that have them.
  int padding = 0;              // Padding
  int strideW = 1, strideH = 1;
  int dilationW = 1, dilationH = 1;
  int depthMultiplier = 1;
  int activation = 0;           // ActivationFunction
  bool keepDims = false;
  bool alignCorners = false, halfPixelCenters = false;
  std::vector<uint8_t> customOptions;
};

struct Graph {
  std::vector<GraphTensor> tensors;
  std::vector<GraphOperator> operators;
  std::vector<int> inputs, outputs;
};

// Reads the model; throws std::runtime_error naming what is wrong with a malformed file.
Graph readGraph(const std::vector<uint8_t>& file);

}  // namespace qp::tflite
