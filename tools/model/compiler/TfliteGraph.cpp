/*
 * Turns the bytes of a TFLite file into a Graph that owns its data, so nothing in the result
 * points back into the file buffer. readGraph verifies the flatbuffer, then walks the tensors
 * before the operators, because operator indices are checked against the finished tensor list.
 * readConstant widens constant data to float and readOptions copies the option fields, both
 * reading through the table types of TfliteSchema.h. Each rejection ends in malformed, which
 * throws, so no partly filled graph is returned.
 */
#include "TfliteGraph.h"

#include "TfliteSchema.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qp::tflite {
namespace {

[[noreturn]] void malformed(const std::string& what) {
  throw std::runtime_error("malformed model: " + what);
}

// A vector field absent from the file reads as a null pointer and comes out here as an empty list.
std::vector<int> toInts(const IntVector* v) {
  std::vector<int> out;
  if (v != nullptr) out.assign(v->begin(), v->end());
  return out;
}

// IEEE 754 binary16 to binary32, subnormals and infinities included.
float halfToFloat(uint16_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  uint32_t exponent = (h >> 10) & 0x1fu;
  uint32_t mantissa = h & 0x3ffu;
  uint32_t bits;
  if (exponent == 0x1f) {
    // An all-ones exponent stays all ones in the wider format. Keeping the mantissa bits leaves a
    // NaN a NaN, while a zero mantissa gives infinity.
    bits = sign | 0x7f800000u | (mantissa << 13);
  } else if (exponent != 0) {
    // The exponent bias goes from 15 to 127, hence + 112, and the 10 mantissa bits move to the top
    // of the 23. 0x3c00 has exponent 15 and mantissa 0, which becomes exponent 127: 1.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // A subnormal half is a normal float, so the mantissa is shifted until its leading one reaches
    // bit 10, lowering the exponent each time. 0x0001 takes ten shifts and ends at exponent 103,
    // which is 2^-24. The leading one is then masked off because binary32 implies it. A zero
    // mantissa would never leave this loop, hence the branch before it.
    exponent = 113;
    while ((mantissa & 0x400u) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// An empty shape counts as one element, a scalar. Refusing zero and negative dimensions before the
// cast keeps a -1 from turning into a huge size_t.
size_t elementCount(const std::vector<int>& shape) {
  size_t n = 1;
  for (int d : shape) {
    if (d <= 0) malformed("a constant with a non-positive dimension");
    n *= static_cast<size_t>(d);
  }
  return n;
}

// Each branch compares the byte count with the shape before it reads the data: shape {2, 3} needs
// exactly 12 bytes as float16 and 24 as float32 or int32. Data that is too long is refused just
// like data that is too short.
std::vector<float> readConstant(const GraphTensor& tensor, const ByteVector& data) {
  const size_t n = elementCount(tensor.shape);
  std::vector<float> out(n);
  if (tensor.type == static_cast<int>(TensorType::Float16)) {
    if (data.size() != n * 2) malformed("float16 constant " + tensor.name + " has the wrong size");
    for (size_t i = 0; i < n; ++i) {
      // Flatbuffers store numbers low byte first, so the bytes 0x00, 0x3c give 0x3c00.
      out[i] = halfToFloat(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
  } else if (tensor.type == static_cast<int>(TensorType::Float32)) {
    if (data.size() != n * 4) malformed("float32 constant " + tensor.name + " has the wrong size");
    std::memcpy(out.data(), data.data(), n * 4);
  } else if (tensor.type == static_cast<int>(TensorType::Int32)) {
    // Axis lists (MEAN) and sizes (RESIZE_BILINEAR): small integers, exact as float.
    if (data.size() != n * 4) malformed("int32 constant " + tensor.name + " has the wrong size");
    for (size_t i = 0; i < n; ++i) {
      int32_t v;
      std::memcpy(&v, data.data() + 4 * i, 4);
      out[i] = static_cast<float>(v);
    }
  } else {
    malformed("constant " + tensor.name + " of unsupported type " + std::to_string(tensor.type));
  }
  return out;
}

// The options table must be the one of the operator's own kind.
void expectOptions(const Operator& op, BuiltinOptionsType expected) {
  // None passes too, since an operator may come without options; a null table then leaves the
  // defaults of GraphOperator standing.
  if (op.optionsType() != expected && op.optionsType() != BuiltinOptionsType::None) {
    malformed("an operator carries the options of another kind");
  }
}

// Fills in only what the operator's kind carries, so out.builtinCode must be set before the call.
// Codes without a case keep the GraphOperator defaults, and custom option bytes are copied
// whatever the code is.
void readOptions(const Operator& op, GraphOperator& out) {
  switch (static_cast<BuiltinOperator>(out.builtinCode)) {
    case BuiltinOperator::Conv2D:
      expectOptions(op, BuiltinOptionsType::Conv2D);
      if (const auto* o = op.options<Conv2DOptions>()) {
        out.padding = static_cast<int>(o->padding());
        out.strideW = o->strideW();
        out.strideH = o->strideH();
        out.dilationW = o->dilationW();
        out.dilationH = o->dilationH();
        out.activation = static_cast<int>(o->activation());
      }
      break;
    case BuiltinOperator::DepthwiseConv2D:
      expectOptions(op, BuiltinOptionsType::DepthwiseConv2D);
      if (const auto* o = op.options<DepthwiseConv2DOptions>()) {
        out.padding = static_cast<int>(o->padding());
        out.strideW = o->strideW();
        out.strideH = o->strideH();
        out.dilationW = o->dilationW();
        out.dilationH = o->dilationH();
        out.depthMultiplier = o->depthMultiplier();
        out.activation = static_cast<int>(o->activation());
      }
      break;
    case BuiltinOperator::Add:
    case BuiltinOperator::Mul:
      expectOptions(op, static_cast<BuiltinOperator>(out.builtinCode) == BuiltinOperator::Add
                            ? BuiltinOptionsType::Add
                            : BuiltinOptionsType::Mul);
      if (const auto* o = op.options<ArithmeticOptions>()) out.activation = static_cast<int>(o->activation());
      break;
    case BuiltinOperator::Mean:
      expectOptions(op, BuiltinOptionsType::Reducer);
      if (const auto* o = op.options<ReducerOptions>()) out.keepDims = o->keepDims();
      break;
    case BuiltinOperator::ResizeBilinear:
      expectOptions(op, BuiltinOptionsType::ResizeBilinear);
      if (const auto* o = op.options<ResizeBilinearOptions>()) {
        out.alignCorners = o->alignCorners();
        out.halfPixelCenters = o->halfPixelCenters();
      }
      break;
    default:
      break;
  }
  if (const auto* custom = op.customOptions()) out.customOptions.assign(custom->begin(), custom->end());
}

}  // namespace

Graph readGraph(const std::vector<uint8_t>& file) {
  // The length test comes first because the comparison reads bytes 4 to 7.
  if (file.size() < 8 || std::memcmp(file.data() + 4, kFileIdentifier, 4) != 0) {
    malformed("not a TFLite flatbuffer (no TFL3 identifier)");
  }
  // The whole buffer is structurally checked before any field is read.
  flatbuffers::Verifier verifier(file.data(), file.size());
  if (!verifier.VerifyBuffer<Model>(kFileIdentifier)) malformed("the flatbuffer does not verify");

  const auto* model = flatbuffers::GetRoot<Model>(file.data());
  if (model->version() != 3) malformed("schema version " + std::to_string(model->version()));
  const auto* codes = model->operatorCodes();
  const auto* subgraphs = model->subgraphs();
  const auto* buffers = model->buffers();
  // Verification accepts absent fields, so the pointers still have to be tested for null before
  // use.
  if (codes == nullptr || subgraphs == nullptr || buffers == nullptr || subgraphs->size() != 1) {
    malformed("expected one subgraph with operator codes and buffers");
  }
  const SubGraph* sub = subgraphs->Get(0);
  if (sub->tensors() == nullptr || sub->operators() == nullptr) malformed("empty subgraph");

  Graph graph;
  graph.inputs = toInts(sub->inputs());
  graph.outputs = toInts(sub->outputs());
  for (const Tensor* t : *sub->tensors()) {
    GraphTensor tensor;
    if (t->name() != nullptr) tensor.name = t->name()->str();
    tensor.shape = toInts(t->shape());
    tensor.type = static_cast<int>(t->type());
    // An absent buffer field reads as 0, so a model with an empty buffer list stops here.
    if (t->buffer() >= buffers->size()) malformed("tensor " + tensor.name + " names a missing buffer");
    const ByteVector* data = buffers->Get(t->buffer())->data();
    // A tensor without bytes keeps an empty constant. Its type is not examined, since unsupported
    // types are refused only in readConstant.
    if (data != nullptr && data->size() > 0) tensor.constant = readConstant(tensor, *data);
    graph.tensors.push_back(std::move(tensor));
  }
  const auto tensorCount = static_cast<int>(graph.tensors.size());
  // Lets -1 through for an omitted optional input. Other values must index graph.tensors, which is
  // why the tensor loop has to run first.
  auto checkedIndices = [&](const IntVector* v) {
    std::vector<int> out = toInts(v);
    for (int i : out) {
      if (i < -1 || i >= tensorCount) malformed("an operator names a missing tensor");
    }
    return out;
  };
  for (const Operator* op : *sub->operators()) {
    if (op->opcodeIndex() >= codes->size()) malformed("an operator names a missing operator code");
    const OperatorCode* code = codes->Get(op->opcodeIndex());
    GraphOperator out;
    // Older writers fill only the deprecated byte; newer ones both, or the placeholder.
    out.builtinCode = std::max<int32_t>(code->deprecatedBuiltinCode(), code->builtinCode());
    // The maximum suits a file that fills just one of the two fields, since the absent one reads
    // 0: 117 and 0 give 117. With the placeholder the wider field is taken as it stands, even when
    // it is below 127.
    if (code->deprecatedBuiltinCode() == kPlaceholderForGreaterOpCodes) out.builtinCode = code->builtinCode();
    if (code->customCode() != nullptr) out.customCode = code->customCode()->str();
    out.inputs = checkedIndices(op->inputs());
    out.outputs = checkedIndices(op->outputs());
    readOptions(*op, out);
    graph.operators.push_back(std::move(out));
  }
  return graph;
}

}  // namespace qp::tflite
