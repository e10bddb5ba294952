#include "PassLowering.h"

#include <algorithm>
#include <stdexcept>

namespace qp::matte_compiler {
namespace {

bool isUnary(Op op) { return op == Op::HardSwish || op == Op::Relu || op == Op::Logistic; }

Activation unaryActivation(Op op) {
  return op == Op::HardSwish ? Activation::HardSwish : op == Op::Relu ? Activation::Relu : Activation::Logistic;
}

bool sameSize(const Shape& a, const Shape& b) {
  return a.height == b.height && a.width == b.width && a.channels == b.channels;
}
bool isSingle(const Shape& s) { return s.height == 1 && s.width == 1; }

class PassFusion {
 public:
  explicit PassFusion(const LoweredNetwork& network)
      : net_(network),
        consumers_(network.tensors.size()),
        producer_(network.tensors.size(), -1),
        materialized_(network.tensors.size(), false),
        assigned_(network.layers.size(), false),
        absorbed_(network.layers.size(), false) {
    for (size_t i = 0; i < net_.layers.size(); ++i) {
      const LoweredLayer& l = net_.layers[i];
      consumers_[static_cast<size_t>(l.input)].push_back(static_cast<int>(i));
      if (l.secondInput >= 0 && l.secondInput != l.input) {
        consumers_[static_cast<size_t>(l.secondInput)].push_back(static_cast<int>(i));
      }
      producer_[static_cast<size_t>(l.output)] = static_cast<int>(i);
    }
    // ADD and MUL layers that only prepare a convolution's or a mean's input are read by that
    // pass instead of running on their own.
    for (const LoweredLayer& l : net_.layers) {
      if (l.op == Op::Conv2D || l.op == Op::GlobalMean) {
        for (int absorbed : prologue(l).layers) absorbed_[static_cast<size_t>(absorbed)] = true;
      }
    }
  }

  std::vector<LoweredPass> run() {
    LoweredPass input;
    input.kind = PassKind::Input;
    input.output = net_.input;
    materialized_[static_cast<size_t>(net_.input)] = true;
    passes_.push_back(input);
    for (size_t i = 0; i < net_.layers.size(); ++i) {
      if (!assigned_[i] && !absorbed_[i]) emit(static_cast<int>(i));
    }
    for (size_t i = 0; i < net_.layers.size(); ++i) {
      if (!assigned_[i]) throw std::runtime_error("layer " + net_.layers[i].name + ": no pass runs it");
    }
    return std::move(passes_);
  }

 private:
  struct Prologue {
    int input = -1, scale = -1, addend = -1;
    std::vector<int> layers;
  };

  const Shape& shape(int tensor) const { return net_.tensors[static_cast<size_t>(tensor)]; }
  const LoweredLayer& layer(int index) const { return net_.layers[static_cast<size_t>(index)]; }

  // The layer that writes `tensor` when that layer's result goes to `reader` alone.
  int soleFeeder(int tensor, int reader) const {
    if (tensor == net_.output) return -1;
    const auto& readers = consumers_[static_cast<size_t>(tensor)];
    if (readers.size() != 1 || readers[0] != reader) return -1;
    return producer_[static_cast<size_t>(tensor)];
  }

  // A MUL by a 1 × 1 tensor, broadcast over its first operand, with no activation of its own.
  bool isScale(int index) const {
    if (index < 0) return false;
    const LoweredLayer& l = layer(index);
    return l.op == Op::Mul && l.activation == Activation::None && isSingle(shape(l.secondInput)) &&
           sameSize(shape(l.input), shape(l.output));
  }
  bool isFullAdd(int index) const {
    if (index < 0) return false;
    const LoweredLayer& l = layer(index);
    return l.op == Op::Add && l.activation == Activation::None && sameSize(shape(l.input), shape(l.secondInput));
  }

  // How a convolution or a mean reads its input: a · scale + addend, each part optional.
  Prologue prologue(const LoweredLayer& reader) const {
    const int readerIndex = static_cast<int>(&reader - net_.layers.data());
    Prologue p;
    p.input = reader.input;
    const int feeder = soleFeeder(reader.input, readerIndex);
    if (isFullAdd(feeder)) {
      const LoweredLayer& add = layer(feeder);
      p.layers.push_back(feeder);
      p.input = add.input;
      p.addend = add.secondInput;
      // One operand may itself be a scaled tensor that only this ADD reads.
      for (const int operand : {add.input, add.secondInput}) {
        const int scale = soleFeeder(operand, feeder);
        if (isScale(scale)) {
          p.layers.push_back(scale);
          p.input = layer(scale).input;
          p.scale = layer(scale).secondInput;
          p.addend = operand == add.input ? add.secondInput : add.input;
          break;
        }
      }
    } else if (isScale(feeder)) {
      p.layers.push_back(feeder);
      p.input = layer(feeder).input;
      p.scale = layer(feeder).secondInput;
    }
    return p;
  }

  static PassKind kindOf(Op op) {
    switch (op) {
      case Op::Conv2D: return PassKind::Convolution;
      case Op::DepthwiseConv2D: return PassKind::Depthwise;
      case Op::ResizeBilinear: return PassKind::Resize;
      case Op::TransposeConv2DBias: return PassKind::TransposedConvolution;
      case Op::GlobalMean: return PassKind::Squeeze;
      default: return PassKind::Elementwise;
    }
  }

  // Whether `index` can run as the pass's next pointwise stage on the tensor `value`.
  bool fitsPointwiseStage(const LoweredPass& pass, int stage, int index, int value) const {
    const LoweredLayer& l = layer(index);
    if (l.op != Op::Conv2D || l.kernelHeight != 1 || l.kernelWidth != 1 || l.strideX != 1 || l.strideY != 1) {
      return false;
    }
    switch (pass.kind) {
      case PassKind::Depthwise:
      case PassKind::Resize: return stage == 0 && slicesOf(shape(l.output).channels) <= kMaxChannelwiseRepeats;
      case PassKind::Squeeze:
        // Every channel of the stage before is kept by each fragment.
        return stage < 2 && isSingle(shape(value)) && shape(value).channels <= kMaxSqueezeChannels;
      default: return false;
    }
  }

  // Starts a pass at layer `mainIndex` and folds in what follows while each result goes to the
  // next layer alone.
  void emit(int mainIndex) {
    const LoweredLayer& m = layer(mainIndex);
    LoweredPass pass;
    pass.kind = kindOf(m.op);
    pass.input = m.input;
    Activation* open = &pass.mainActivation;  // the activation slot after the latest stage
    if (pass.kind == PassKind::Elementwise) {
      if (isUnary(m.op)) {
        pass.mainActivation = unaryActivation(m.op);
      } else {
        // ADD or MUL; the operand broadcast, if any, goes second.
        const bool swap = isSingle(shape(m.input)) && !isSingle(shape(m.secondInput));
        pass.input = swap ? m.secondInput : m.input;
        pass.combine = m.op == Op::Add ? Combine::Add : Combine::Multiply;
        pass.combineWith = swap ? m.input : m.secondInput;
        pass.combineActivation = m.activation;
        open = &pass.combineActivation;
      }
    } else {
      pass.main = mainIndex;
      pass.mainActivation = m.activation;
      if (m.op == Op::Conv2D || m.op == Op::GlobalMean) {
        const Prologue p = prologue(m);
        pass.input = p.input;
        pass.inputScale = p.scale;
        pass.inputAddend = p.addend;
        pass.layers = p.layers;
        for (const int operand : {p.input, p.scale, p.addend}) {
          if (operand >= 0 && !materialized_[static_cast<size_t>(operand)]) {
            throw std::runtime_error("layer " + m.name + ": reads a tensor no earlier pass writes");
          }
        }
      }
    }
    pass.layers.push_back(mainIndex);
    int value = m.output;
    int stage = 0;
    for (;;) {
      const auto& readers = consumers_[static_cast<size_t>(value)];
      if (value == net_.output || readers.size() != 1) break;
      const int next = readers[0];
      const LoweredLayer& n = layer(next);
      if (assigned_[static_cast<size_t>(next)] || absorbed_[static_cast<size_t>(next)]) break;
      if (isUnary(n.op) && *open == Activation::None) {
        *open = unaryActivation(n.op);
      } else if (pass.combine == Combine::None && fitsPointwiseStage(pass, stage, next, value)) {
        pass.pointwise[stage] = next;
        pass.pointwiseActivation[stage] = n.activation;
        open = &pass.pointwiseActivation[stage];
        ++stage;
      } else if (pass.combine == Combine::None && (n.op == Op::Add || n.op == Op::Mul) && n.input != n.secondInput) {
        const int other = n.input == value ? n.secondInput : n.input;
        const bool fits = sameSize(shape(other), shape(value)) || (other == n.secondInput && isSingle(shape(other)));
        if (!fits || !materialized_[static_cast<size_t>(other)]) break;
        pass.combine = n.op == Op::Add ? Combine::Add : Combine::Multiply;
        pass.combineWith = other;
        pass.combineActivation = n.activation;
        open = &pass.combineActivation;
      } else {
        break;
      }
      pass.layers.push_back(next);
      value = n.output;
    }
    pass.output = value;
    std::sort(pass.layers.begin(), pass.layers.end());
    for (int l : pass.layers) assigned_[static_cast<size_t>(l)] = true;
    materialized_[static_cast<size_t>(value)] = true;
    passes_.push_back(std::move(pass));
  }

  const LoweredNetwork& net_;
  std::vector<std::vector<int>> consumers_;  // per tensor, the layers that read it
  std::vector<int> producer_;                // per tensor, the layer that writes it
  std::vector<bool> materialized_;           // per tensor: written by a pass already made
  std::vector<bool> assigned_;               // per layer: run by a pass already made
  std::vector<bool> absorbed_;               // per layer: read into a later pass's input
  std::vector<LoweredPass> passes_;
};

}  // namespace

std::vector<LoweredPass> lowerPasses(const LoweredNetwork& network) { return PassFusion(network).run(); }

}  // namespace qp::matte_compiler
