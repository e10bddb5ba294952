/*
 * Translates a TFLite graph into a flat list of layers over densely numbered activation tensors,
 * throwing at the first thing it cannot express. A first walk over the operators records which
 * tensors are widened constants; a second turns each remaining operator into a layer, in graph
 * order. Both share the maps from graph tensor indices, so an operand resolves either to constant
 * data copied into the layer or to an activation index. Each layer's shapes are checked before it
 * is stored, so later steps can rely on them.
 */
#include "NetworkLowering.h"

#include "TfliteSchema.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace qp::matte_compiler {
namespace {

using tflite::BuiltinOperator;

// Being noreturn, it lets a function that returns a value, such as fused(), end a branch with this
// call.
[[noreturn]] void unsupported(const std::string& layer, const std::string& what) {
  throw std::runtime_error("layer " + layer + ": " + what);
}

// Good for one run() only, since that moves the result out. The graph is held by reference and
// must outlive the object.
class Lowering {
 public:
  explicit Lowering(const tflite::Graph& graph) : graph_(graph) {}

  LoweredNetwork run() {
    if (graph_.inputs.size() != 1 || graph_.outputs.size() != 1) {
      throw std::runtime_error("expected one input and one output");
    }
    // DEQUANTIZE outputs are constants: the float16 data of their input, widened.
    for (const auto& op : graph_.operators) {
      // This pass must finish before any activation is numbered: isConstant() relies on the map to
      // tell a widened constant from a computed tensor.
      if (op.builtinCode != static_cast<int>(BuiltinOperator::Dequantize)) continue;
      if (op.inputs.size() != 1 || op.outputs.size() != 1 || graph_.tensors[op.inputs[0]].constant.empty()) {
        throw std::runtime_error("a DEQUANTIZE of something other than a constant");
      }
      dequantized_[op.outputs[0]] = op.inputs[0];
    }
    // Numbered before any layer is lowered, so the network's input is activation 0.
    net_.input = activation(graph_.inputs[0]);
    for (const auto& op : graph_.operators) {
      if (op.builtinCode != static_cast<int>(BuiltinOperator::Dequantize)) lower(op);
    }
    net_.output = activation(graph_.outputs[0]);
    // net_ is a member, so a plain return would copy all the weights.
    return std::move(net_);
  }

 private:
  const tflite::GraphTensor& tensor(int index) const { return graph_.tensors.at(static_cast<size_t>(index)); }

  // A negative index, TFLite's mark for an omitted optional input, is not a constant; testing it
  // first keeps it away from tensor(), whose at() would throw.
  bool isConstant(int index) const {
    return index >= 0 && (dequantized_.count(index) != 0 || !tensor(index).constant.empty());
  }

  // Follows a DEQUANTIZE output back to the tensor that holds its data; other indices are read
  // directly. The reference points into the graph, so layers take copies.
  const std::vector<float>& constant(int index, const std::string& layer) const {
    auto it = dequantized_.find(index);
    const auto& data = tensor(it != dequantized_.end() ? it->second : index).constant;
    if (data.empty()) unsupported(layer, "expected a constant operand");
    return data;
  }

  // The activation index of a graph tensor, numbered in the order they first appear.
  int activation(int index) {
    if (isConstant(index)) unsupported(tensor(index).name, "a constant where an activation was expected");
    auto it = activations_.find(index);
    // A tensor seen before keeps its index; this is what links the layer that writes it to those
    // that read it.
    if (it != activations_.end()) return it->second;
    const auto& shape = tensor(index).shape;
    if (shape.size() != 4 || shape[0] != 1) unsupported(tensor(index).name, "expected a shape 1 × H × W × C");
    net_.tensors.push_back({shape[1], shape[2], shape[3]});
    const int id = static_cast<int>(net_.tensors.size()) - 1;
    activations_[index] = id;
    return id;
  }

  // Only these three can be fused into an operator; hard swish and logistic arrive as operators of
  // their own.
  static Activation fused(int code, const std::string& layer) {
    switch (static_cast<tflite::ActivationFunction>(code)) {
      case tflite::ActivationFunction::None: return Activation::None;
      case tflite::ActivationFunction::Relu: return Activation::Relu;
      case tflite::ActivationFunction::Relu6: return Activation::Relu6;
      default: unsupported(layer, "fused activation " + std::to_string(code));
    }
  }

  // Any code but SAME becomes Valid. The transposed convolution overwrites this with the padding
  // from its own options.
  static Padding padding(int code) {
    return static_cast<tflite::Padding>(code) == tflite::Padding::Same ? Padding::Same : Padding::Valid;
  }

  void expectInputs(const tflite::GraphOperator& op, size_t count, const std::string& layer) {
    if (op.inputs.size() != count || op.outputs.size() != 1) {
      unsupported(layer, "expected " + std::to_string(count) + " inputs and one output");
    }
  }

  // Shared by the three convolution kinds. layer.op must be set before the call, because the check
  // on the weights' shape depends on it.
  void convolution(const tflite::GraphOperator& op, LoweredLayer& layer) {
    expectInputs(op, 3, layer.name);
    const auto& wshape = tensor(op.inputs[1]).shape;
    if (wshape.size() != 4) unsupported(layer.name, "weights not 4-dimensional");
    layer.input = activation(op.inputs[0]);
    layer.weights = constant(op.inputs[1], layer.name);
    // The bias is required: its length is what checkShapes() takes as the number of output
    // channels.
    layer.bias = constant(op.inputs[2], layer.name);
    layer.kernelHeight = wshape[1];
    layer.kernelWidth = wshape[2];
    if (op.dilationW != 1 || op.dilationH != 1) unsupported(layer.name, "dilation");
    const int in = net_.tensors[static_cast<size_t>(layer.input)].channels;
    if (layer.op == Op::DepthwiseConv2D) {
      // Depthwise weights are 1 × height × width × channels, with one filter per input channel;
      // the other kinds hold the input channels in the last dimension and one filter per output in
      // the first.
      if (op.depthMultiplier != 1 || wshape[0] != 1 || wshape[3] != in) unsupported(layer.name, "depth multiplier");
    } else if (wshape[3] != in) {
      unsupported(layer.name, "weights do not match the input's channels");
    }
  }

  // Input activations are numbered before the output, and both must exist before checkShapes()
  // looks them up. The layer is named after its output tensor.
  void lower(const tflite::GraphOperator& op) {
    LoweredLayer layer;
    if (op.outputs.empty()) throw std::runtime_error("an operator without output");
    layer.name = tensor(op.outputs[0]).name;
    layer.strideX = op.strideW;
    layer.strideY = op.strideH;
    layer.padding = padding(op.padding);
    switch (static_cast<BuiltinOperator>(op.builtinCode)) {
      case BuiltinOperator::Conv2D:
        layer.op = Op::Conv2D;
        convolution(op, layer);
        layer.activation = fused(op.activation, layer.name);
        break;
      case BuiltinOperator::DepthwiseConv2D:
        layer.op = Op::DepthwiseConv2D;
        convolution(op, layer);
        layer.activation = fused(op.activation, layer.name);
        break;
      case BuiltinOperator::HardSwish:
      case BuiltinOperator::Relu:
      case BuiltinOperator::Logistic:
        expectInputs(op, 1, layer.name);
        layer.op = op.builtinCode == static_cast<int>(BuiltinOperator::HardSwish) ? Op::HardSwish
                   : op.builtinCode == static_cast<int>(BuiltinOperator::Relu)    ? Op::Relu
                                                                                   : Op::Logistic;
        layer.input = activation(op.inputs[0]);
        break;
      case BuiltinOperator::Mean: {
        expectInputs(op, 2, layer.name);
        const auto& axes = constant(op.inputs[1], layer.name);
        // In the 1 × H × W × C layout, axes 1 and 2 are height and width. They must come in that
        // order: {2, 1} is refused too.
        if (!op.keepDims || axes.size() != 2 || axes[0] != 1.0f || axes[1] != 2.0f) {
          unsupported(layer.name, "MEAN other than over height and width with kept dimensions");
        }
        layer.op = Op::GlobalMean;
        layer.input = activation(op.inputs[0]);
        break;
      }
      case BuiltinOperator::Mul:
      case BuiltinOperator::Add:
        expectInputs(op, 2, layer.name);
        layer.op = op.builtinCode == static_cast<int>(BuiltinOperator::Mul) ? Op::Mul : Op::Add;
        // activation() refuses constants, so both operands must be computed tensors.
        layer.input = activation(op.inputs[0]);
        layer.secondInput = activation(op.inputs[1]);
        layer.activation = fused(op.activation, layer.name);
        break;
      case BuiltinOperator::ResizeBilinear:
        // The second input, the target size, is not read; the size comes from the output tensor's
        // stated shape.
        expectInputs(op, 2, layer.name);
        layer.op = Op::ResizeBilinear;
        layer.input = activation(op.inputs[0]);
        layer.alignCorners = op.alignCorners;
        layer.halfPixelCenters = op.halfPixelCenters;
        break;
      case BuiltinOperator::Custom: {
        if (op.customCode != "Convolution2DTransposeBias") unsupported(layer.name, "custom operator " + op.customCode);
        layer.op = Op::TransposeConv2DBias;
        // Its options are a plain struct of three 32-bit integers: padding (1 same, 2 valid),
        // stride width, stride height.
        if (op.customOptions.size() != 12) unsupported(layer.name, "transposed convolution options");
        int32_t params[3];
        // Copying the bytes avoids reading them through a pointer that may be misaligned for an
        // int32_t.
        std::memcpy(params, op.customOptions.data(), sizeof params);
        if (params[0] != 1 && params[0] != 2) unsupported(layer.name, "transposed convolution padding");
        layer.padding = params[0] == 1 ? Padding::Same : Padding::Valid;
        layer.strideX = params[1];
        layer.strideY = params[2];
        convolution(op, layer);
        break;
      }
      default:
        unsupported(layer.name, "operator " + std::to_string(op.builtinCode));
    }
    // Must come before checkShapes(), which divides by the strides; those of the custom operator
    // come straight from its option bytes.
    if (layer.strideX < 1 || layer.strideY < 1) unsupported(layer.name, "stride below 1");
    layer.output = activation(op.outputs[0]);
    checkShapes(layer);
    net_.layers.push_back(std::move(layer));
  }

  // SAME rounds the input over the stride up: 5 pixels at stride 2 give 3. VALID counts the whole
  // kernel positions: 7 pixels, kernel 3, stride 2 give (7 - 3) / 2 + 1 = 3.
  static int convolvedSize(int in, int kernel, int stride, Padding pad) {
    return pad == Padding::Same ? (in + stride - 1) / stride : (in - kernel) / stride + 1;
  }

  // The output shape each layer's own rule gives must be the one the model states.
  void checkShapes(const LoweredLayer& layer) const {
    const Shape& in = net_.tensors[static_cast<size_t>(layer.input)];
    const Shape& out = net_.tensors[static_cast<size_t>(layer.output)];
    Shape expected = in;
    // Layers without a bias keep their input's channel count.
    const int outChannels = layer.bias.empty() ? in.channels : static_cast<int>(layer.bias.size());
    switch (layer.op) {
      case Op::Conv2D:
      case Op::DepthwiseConv2D:
        expected = {convolvedSize(in.height, layer.kernelHeight, layer.strideY, layer.padding),
                    convolvedSize(in.width, layer.kernelWidth, layer.strideX, layer.padding), outChannels};
        break;
      case Op::TransposeConv2DBias:
        // The reverse of a convolution's sizes: 4 pixels at stride 2 with kernel 3 give 8 for SAME
        // and 3 × 2 + 3 = 9 for VALID.
        expected = layer.padding == Padding::Same
                       ? Shape{in.height * layer.strideY, in.width * layer.strideX, outChannels}
                       : Shape{(in.height - 1) * layer.strideY + layer.kernelHeight,
                               (in.width - 1) * layer.strideX + layer.kernelWidth, outChannels};
        break;
      case Op::GlobalMean: expected = {1, 1, in.channels}; break;
      // Height and width are taken from the output itself, so only the channels are really
      // compared.
      case Op::ResizeBilinear: expected = {out.height, out.width, in.channels}; break;
      case Op::Mul:
      case Op::Add: {
        const Shape& second = net_.tensors[static_cast<size_t>(layer.secondInput)];
        // Only the second operand may be 1 × 1 against a larger one; a 1 × 1 first operand with a
        // larger second is refused.
        const bool same = second.height == in.height && second.width == in.width;
        const bool broadcast = second.height == 1 && second.width == 1;
        if (second.channels != in.channels || !(same || broadcast)) unsupported(layer.name, "operand shapes");
        break;
      }
      // HardSwish, Relu and Logistic work value by value, so the output must have the input's
      // shape.
      default: break;
    }
    if (expected.height != out.height || expected.width != out.width || expected.channels != out.channels) {
      unsupported(layer.name, "output shape differs from the one its operator gives");
    }
  }

  const tflite::Graph& graph_;
  std::map<int, int> dequantized_;  // DEQUANTIZE output → its float16 constant
  std::map<int, int> activations_;  // graph tensor → activation index
  LoweredNetwork net_;
};

}  // namespace

LoweredNetwork lowerNetwork(const tflite::Graph& graph) { return Lowering(graph).run(); }

}  // namespace qp::matte_compiler
