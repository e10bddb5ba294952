#include "DescriptionWriter.h"

#include "PassGeometry.h"
#include "TargetAllocation.h"

#include <stdexcept>

#include <algorithm>
#include <cstdio>
#include <string>

namespace qp::matte_compiler {
namespace {

const char* opName(Op op) {
  switch (op) {
    case Op::Conv2D: return "Conv2D";
    case Op::DepthwiseConv2D: return "DepthwiseConv2D";
    case Op::TransposeConv2DBias: return "TransposeConv2DBias";
    case Op::HardSwish: return "HardSwish";
    case Op::Relu: return "Relu";
    case Op::Logistic: return "Logistic";
    case Op::GlobalMean: return "GlobalMean";
    case Op::Mul: return "Mul";
    case Op::Add: return "Add";
    case Op::ResizeBilinear: return "ResizeBilinear";
  }
  return "";
}

const char* activationName(Activation a) {
  switch (a) {
    case Activation::None: return "None";
    case Activation::Relu: return "Relu";
    case Activation::Relu6: return "Relu6";
    case Activation::HardSwish: return "HardSwish";
    case Activation::Logistic: return "Logistic";
  }
  return "";
}

const char* passKindName(PassKind kind) {
  switch (kind) {
    case PassKind::Input: return "Input";
    case PassKind::Convolution: return "Convolution";
    case PassKind::Depthwise: return "Depthwise";
    case PassKind::Resize: return "Resize";
    case PassKind::TransposedConvolution: return "TransposedConvolution";
    case PassKind::Squeeze: return "Squeeze";
    case PassKind::Elementwise: return "Elementwise";
    case PassKind::RowMeans: return "RowMeans";
  }
  return "";
}

const char* combineName(Combine c) {
  switch (c) {
    case Combine::None: return "None";
    case Combine::Add: return "Add";
    case Combine::Multiply: return "Multiply";
  }
  return "";
}

std::string hexFloat(float value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
  return std::string(text) + "f";
}

void writeArray(std::ostream& out, const std::string& name, const std::vector<float>& values) {
  out << "constexpr float " << name << "[" << values.size() << "] = {";
  for (size_t i = 0; i < values.size(); ++i) {
    out << (i % 6 == 0 ? "\n    " : " ") << hexFloat(values[i]) << ",";
  }
  out << "\n};\n";
}

// The constants a pass's program is compiled with (matte/glsl/tensor.glsl names them): its
// geometry, then the choices among its steps that are not zero. `layered` says per tensor
// whether a pass writes it into layers (TargetAllocation.h); such a 1 × 1 tensor is read only as
// a scale or as a broadcast operand.
std::string programDefines(const LoweredNetwork& network, const LoweredPass& p, const std::vector<bool>& layered) {
  std::string text = geometryDefines(p.kind, passGeometry(network, p));
  auto define = [&text](const char* name, int value) {
    if (value != 0) text += std::string("#define ") + name + " " + std::to_string(value) + "\\n";
  };
  auto isLayered = [&layered](int tensor) { return tensor >= 0 && layered[static_cast<size_t>(tensor)]; };
  if (isLayered(p.input) || isLayered(p.inputAddend)) {
    throw std::runtime_error("a squeeze's result is read as a pass's input; only scales and broadcast operands "
                             "are read from layers");
  }
  const int stages = (p.pointwise[0] >= 0 ? 1 : 0) + (p.pointwise[1] >= 0 ? 1 : 0);
  const Shape* combined = p.combineWith >= 0 ? &network.tensors[static_cast<size_t>(p.combineWith)] : nullptr;
  define("RESIZE", p.kind == PassKind::Resize ? 1 : 0);
  define("HAS_SCALE", p.inputScale >= 0 ? 1 : 0);
  define("HAS_ADDEND", p.inputAddend >= 0 ? 1 : 0);
  define("ACTIVATION", static_cast<int>(p.mainActivation));
  define("STAGES", stages);
  define("STAGE1_ACTIVATION", static_cast<int>(p.pointwiseActivation[0]));
  define("STAGE2_ACTIVATION", static_cast<int>(p.pointwiseActivation[1]));
  define("COMBINE", static_cast<int>(p.combine));
  define("COMBINE_BROADCAST", combined && combined->height == 1 && combined->width == 1 ? 1 : 0);
  define("COMBINE_ACTIVATION", static_cast<int>(p.combineActivation));
  define("SCALE_LAYERED", isLayered(p.inputScale) ? 1 : 0);
  define("COMBINE_LAYERED", isLayered(p.combineWith) ? 1 : 0);
  return text;
}

// One row per pass, after a comment naming the layers it replaces; then the programs they use.
size_t writePasses(const LoweredNetwork& network, const std::vector<LoweredPass>& passes, std::ostream& out) {
  std::vector<bool> layered(network.tensors.size(), false);
  for (const auto& p : passes) layered[static_cast<size_t>(p.output)] = writesLayers(p);
  std::vector<std::pair<PassKind, std::string>> programs;
  std::vector<int> programOf;
  for (const auto& p : passes) {
    const std::pair<PassKind, std::string> program{p.kind, programDefines(network, p, layered)};
    auto found = std::find(programs.begin(), programs.end(), program);
    programOf.push_back(static_cast<int>(found - programs.begin()));
    if (found == programs.end()) programs.push_back(program);
  }
  out << "\n// Pass rows: kind, its layers in kPassLayers (first, count), input, input scale, input addend,\n"
         "// main layer and its activation, pointwise stages and theirs, combine with, its activation, output,\n"
         "// program.\n"
         "constexpr int kPassLayers[] = {\n";
  for (const auto& pass : passes) {
    out << "   ";
    for (int l : pass.layers) out << " " << l << ",";
    if (pass.layers.empty()) out << " /* none */";
    out << "\n";
  }
  if (passes.size() == 1 && passes[0].layers.empty()) out << "    -1,\n";
  out << "};\n\nconstexpr Pass kPasses[] = {\n";
  size_t first = 0;
  for (size_t i = 0; i < passes.size(); ++i) {
    const auto& p = passes[i];
    out << "    //";
    if (p.kind == PassKind::Input) out << " the picture";
    if (p.kind == PassKind::RowMeans) out << " the mean of each row, for the squeeze after";
    for (int l : p.layers) out << " " << network.layers[static_cast<size_t>(l)].name;
    out << "\n    {PassKind::" << passKindName(p.kind) << ", " << first << ", " << p.layers.size() << ", " << p.input
        << ", " << p.inputScale << ", " << p.inputAddend << ", " << p.main << ", Activation::"
        << activationName(p.mainActivation) << ", {" << p.pointwise[0] << ", " << p.pointwise[1]
        << "}, {Activation::" << activationName(p.pointwiseActivation[0])
        << ", Activation::" << activationName(p.pointwiseActivation[1]) << "}, Combine::" << combineName(p.combine)
        << ", " << p.combineWith << ", Activation::" << activationName(p.combineActivation) << ", " << p.output
        << ", " << programOf[i] << "},\n";
    first += p.layers.size();
  }
  out << "};\n\nconstexpr PassProgram kPrograms[] = {\n";
  for (const auto& [kind, defines] : programs) {
    out << "    {PassKind::" << passKindName(kind) << ", \"" << defines << "\"},\n";
  }
  out << "};\n";
  return programs.size();
}

void writeTargets(const TargetPlan& plan, std::ostream& out) {
  out << "\n// Pooled targets: width and height in texels, layers, half floats.\nconstexpr PooledTarget kTargets[] = {\n";
  for (const auto& t : plan.targets) {
    out << "    {" << t.width << ", " << t.height << ", " << t.layers << ", " << (t.halfFloat ? "true" : "false")
        << "},\n";
  }
  out << "};\n\n// The target of each tensor.\nconstexpr int kTensorTargets[] = {";
  for (size_t i = 0; i < plan.tensorTargets.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << plan.tensorTargets[i] << ",";
  }
  out << "\n};\n";
}

}  // namespace

void writeDescription(const LoweredNetwork& network, const std::vector<LoweredPass>& passes, const TargetPlan& plan,
                      std::ostream& out) {
  out << "// Generated by the matte compiler from selfie_segmentation_landscape.tflite. Do not edit.\n"
         "#include \"matte/NetworkDescription.h\"\n\n"
         "namespace fx::matte {\nnamespace {\n\n";
  for (size_t i = 0; i < network.layers.size(); ++i) {
    const auto& layer = network.layers[i];
    if (!layer.weights.empty()) writeArray(out, "kWeights" + std::to_string(i), layer.weights);
    if (!layer.bias.empty()) writeArray(out, "kBias" + std::to_string(i), layer.bias);
  }
  out << "\nconstexpr TensorShape kTensors[] = {\n";
  for (const auto& t : network.tensors) {
    out << "    {" << t.height << ", " << t.width << ", " << t.channels << "},\n";
  }
  out << "};\n\nconstexpr Layer kLayers[] = {\n";
  for (size_t i = 0; i < network.layers.size(); ++i) {
    const auto& l = network.layers[i];
    const std::string index = std::to_string(i);
    out << "    {LayerOp::" << opName(l.op) << ", \"" << l.name << "\", " << l.input << ", " << l.secondInput
        << ", " << l.output << ", " << l.kernelHeight << ", " << l.kernelWidth << ", " << l.strideY << ", "
        << l.strideX << ", Padding::" << (l.padding == Padding::Same ? "Same" : "Valid")
        << ", Activation::" << activationName(l.activation) << ", " << (l.alignCorners ? "true" : "false")
        << ", " << (l.halfPixelCenters ? "true" : "false") << ", "
        << (l.weights.empty() ? "nullptr" : "kWeights" + index) << ", " << l.weights.size() << ", "
        << (l.bias.empty() ? "nullptr" : "kBias" + index) << ", " << l.bias.size() << "},\n";
  }
  out << "};\n";
  const size_t programCount = writePasses(network, passes, out);
  writeTargets(plan, out);
  out << "\n}  // namespace\n\n"
         "const Network& personMatteNetwork() {\n"
         "  static constexpr Network kNetwork{kTensors, "
      << network.tensors.size() << ", kLayers, " << network.layers.size() << ", " << network.input << ", "
      << network.output << ", kPasses, " << passes.size() << ", kPassLayers, kTargets, " << plan.targets.size()
      << ", kTensorTargets, kPrograms, " << programCount << "};\n"
         "  return kNetwork;\n"
         "}\n\n}  // namespace fx::matte\n";
}

}  // namespace qp::matte_compiler
