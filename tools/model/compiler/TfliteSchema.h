// The tables of a TensorFlow Lite model file that the matte compiler reads, as the TFLite
// flatbuffer schema documents them. A flatbuffer table field's slot in the vtable is
// 4 + 2 × its field id; a union takes two ids (its type, then its value).
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstdint>

namespace qp::tflite {

// Field 0 sits at 4 because a vtable opens with two 16-bit sizes, its own and the table's. Field 3
// is therefore at 10.
constexpr flatbuffers::voffset_t slot(int fieldId) {
  return static_cast<flatbuffers::voffset_t>(4 + 2 * fieldId);
}

// BuiltinOperator values used by the segmentation network.
enum class BuiltinOperator : int32_t {
  // These numbers are part of the file format and must not be renumbered. readGraph stores codes
  // as plain ints, so one that is not listed here still reaches the Graph and simply gets no
  // options.
  Add = 0,
  Conv2D = 3,
  DepthwiseConv2D = 4,
  Dequantize = 6,
  Logistic = 14,
  Mul = 18,
  Relu = 19,
  ResizeBilinear = 23,
  Custom = 32,
  Mean = 40,
  HardSwish = 117,
};
// deprecated_builtin_code holds this when the real code lives in builtin_code.
constexpr int32_t kPlaceholderForGreaterOpCodes = 127;

// BuiltinOptions union members of those operators.
enum class BuiltinOptionsType : uint8_t {
  // The union numbers its members separately from the operators: MUL is operator 18 but its
  // options are member 21.
  None = 0,
  Conv2D = 1,
  DepthwiseConv2D = 2,
  Add = 11,
  ResizeBilinear = 15,
  Mul = 21,
  Reducer = 27,
};

// readConstant handles just these three types. A tensor of another type is refused only if it
// carries constant data.
enum class TensorType : int8_t { Float32 = 0, Float16 = 1, Int32 = 2 };
enum class Padding : int8_t { Same = 0, Valid = 1 };
// The fixed underlying type lets any byte from the file be cast to the enum, so a value outside
// the list is carried on to GraphOperator as its number.
enum class ActivationFunction : int8_t { None = 0, Relu = 1, ReluN1To1 = 2, Relu6 = 3, Tanh = 4 };

using IntVector = flatbuffers::Vector<int32_t>;
using ByteVector = flatbuffers::Vector<uint8_t>;

// Like the other tables here, this is a view laid over the file's bytes: it has no data members,
// is never constructed, and is valid only while the buffer lives. Accessors look the field up in
// the vtable and return the given default, or null for a pointer, when the field is absent.
struct OperatorCode : private flatbuffers::Table {
 public:
  int8_t deprecatedBuiltinCode() const { return GetField<int8_t>(slot(0), 0); }
  const flatbuffers::String* customCode() const { return GetPointer<const flatbuffers::String*>(slot(1)); }
  // Uses id 3, as id 2 is a field that is not read here. Skipped ids must stay skipped, or the
  // later fields would be looked up in the wrong slots.
  int32_t builtinCode() const { return GetField<int32_t>(slot(3), 0); }
  bool Verify(flatbuffers::Verifier& v) const {
    // The order matters: the table start and vtable are checked first, and VerifyOffset must pass
    // before customCode() follows that offset. The last argument of VerifyField is the field's
    // alignment in bytes. Absent fields and null pointers verify as true.
    return VerifyTableStart(v) && VerifyField<int8_t>(v, slot(0), 1) && VerifyOffset(v, slot(1)) &&
           v.VerifyString(customCode()) && VerifyField<int32_t>(v, slot(3), 4) && v.EndTable();
  }
};

struct Buffer : private flatbuffers::Table {
 public:
  // The bytes are untyped here; their meaning comes from the type of the tensor that names the
  // buffer. Since they are declared as single bytes, readConstant copies them out instead of
  // casting the pointer.
  const ByteVector* data() const { return GetPointer<const ByteVector*>(slot(0)); }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyOffset(v, slot(0)) && v.VerifyVector(data()) && v.EndTable();
  }
};

struct Tensor : private flatbuffers::Table {
 public:
  const IntVector* shape() const { return GetPointer<const IntVector*>(slot(0)); }
  // An absent type reads as 0, which is Float32.
  TensorType type() const { return static_cast<TensorType>(GetField<int8_t>(slot(1), 0)); }
  // An index into Model::buffers(), not an offset. The verifier checks only that the field lies
  // inside the file, so readGraph does the range check.
  uint32_t buffer() const { return GetField<uint32_t>(slot(2), 0); }
  const flatbuffers::String* name() const { return GetPointer<const flatbuffers::String*>(slot(3)); }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyOffset(v, slot(0)) && v.VerifyVector(shape()) &&
           VerifyField<int8_t>(v, slot(1), 1) && VerifyField<uint32_t>(v, slot(2), 4) &&
           VerifyOffset(v, slot(3)) && v.VerifyString(name()) && v.EndTable();
  }
};

struct Conv2DOptions : private flatbuffers::Table {
 public:
  Padding padding() const { return static_cast<Padding>(GetField<int8_t>(slot(0), 0)); }
  // An absent stride reads as 0 while an absent dilation reads as 1. readOptions copies the value
  // as read, so the GraphOperator default of 1 holds only when the whole table is missing.
  int32_t strideW() const { return GetField<int32_t>(slot(1), 0); }
  int32_t strideH() const { return GetField<int32_t>(slot(2), 0); }
  ActivationFunction activation() const { return static_cast<ActivationFunction>(GetField<int8_t>(slot(3), 0)); }
  int32_t dilationW() const { return GetField<int32_t>(slot(4), 1); }
  int32_t dilationH() const { return GetField<int32_t>(slot(5), 1); }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyField<int8_t>(v, slot(0), 1) && VerifyField<int32_t>(v, slot(1), 4) &&
           VerifyField<int32_t>(v, slot(2), 4) && VerifyField<int8_t>(v, slot(3), 1) &&
           VerifyField<int32_t>(v, slot(4), 4) && VerifyField<int32_t>(v, slot(5), 4) && v.EndTable();
  }
};

// Close to Conv2DOptions but not interchangeable with it: the depth multiplier takes id 3, which
// pushes the activation to 4 and the dilations to 5 and 6.
struct DepthwiseConv2DOptions : private flatbuffers::Table {
 public:
  Padding padding() const { return static_cast<Padding>(GetField<int8_t>(slot(0), 0)); }
  int32_t strideW() const { return GetField<int32_t>(slot(1), 0); }
  int32_t strideH() const { return GetField<int32_t>(slot(2), 0); }
  int32_t depthMultiplier() const { return GetField<int32_t>(slot(3), 0); }
  ActivationFunction activation() const { return static_cast<ActivationFunction>(GetField<int8_t>(slot(4), 0)); }
  int32_t dilationW() const { return GetField<int32_t>(slot(5), 1); }
  int32_t dilationH() const { return GetField<int32_t>(slot(6), 1); }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyField<int8_t>(v, slot(0), 1) && VerifyField<int32_t>(v, slot(1), 4) &&
           VerifyField<int32_t>(v, slot(2), 4) && VerifyField<int32_t>(v, slot(3), 4) &&
           VerifyField<int8_t>(v, slot(4), 1) && VerifyField<int32_t>(v, slot(5), 4) &&
           VerifyField<int32_t>(v, slot(6), 4) && v.EndTable();
  }
};

// AddOptions and MulOptions both start with the fused activation.
struct ArithmeticOptions : private flatbuffers::Table {
 public:
  // Reading both kinds through one type works because id 0 has the same meaning in each. Fields
  // after it are neither read nor verified.
  ActivationFunction activation() const { return static_cast<ActivationFunction>(GetField<int8_t>(slot(0), 0)); }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyField<int8_t>(v, slot(0), 1) && v.EndTable();
  }
};

struct ReducerOptions : private flatbuffers::Table {
 public:
  // Flatbuffers store a bool as one byte, so any nonzero value counts as true.
  bool keepDims() const { return GetField<uint8_t>(slot(0), 0) != 0; }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyField<uint8_t>(v, slot(0), 1) && v.EndTable();
  }
};

struct ResizeBilinearOptions : private flatbuffers::Table {
 public:
  // The flags start at id 2. Ids 0 and 1 are not read; the output size comes from a constant
  // tensor instead.
  bool alignCorners() const { return GetField<uint8_t>(slot(2), 0) != 0; }
  bool halfPixelCenters() const { return GetField<uint8_t>(slot(3), 0) != 0; }
  bool Verify(flatbuffers::Verifier& v) const {
    return VerifyTableStart(v) && VerifyField<uint8_t>(v, slot(2), 1) && VerifyField<uint8_t>(v, slot(3), 1) &&
           v.EndTable();
  }
};

struct Operator : private flatbuffers::Table {
 public:
  // An index into Model::operatorCodes(), range-checked by readGraph. An absent field means entry
  // 0.
  uint32_t opcodeIndex() const { return GetField<uint32_t>(slot(0), 0); }
  const IntVector* inputs() const { return GetPointer<const IntVector*>(slot(1)); }
  const IntVector* outputs() const { return GetPointer<const IntVector*>(slot(2)); }
  // builtin_options is a union: slot 3 its type, slot 4 the table.
  BuiltinOptionsType optionsType() const { return static_cast<BuiltinOptionsType>(GetField<uint8_t>(slot(3), 0)); }
  // The cast is unchecked: the caller must pick the type that matches optionsType(), which
  // readOptions does through expectOptions. The result is null when the table is absent.
  template <typename Options> const Options* options() const {
    return GetPointer<const Options*>(slot(4));
  }
  const ByteVector* customOptions() const { return GetPointer<const ByteVector*>(slot(5)); }
  bool Verify(flatbuffers::Verifier& v) const {
    // The type byte in slot 3 is verified before the switch reads it, and slot 4 only as an
    // offset, because what it points to depends on that type.
    if (!(VerifyTableStart(v) && VerifyField<uint32_t>(v, slot(0), 4) && VerifyOffset(v, slot(1)) &&
          v.VerifyVector(inputs()) && VerifyOffset(v, slot(2)) && v.VerifyVector(outputs()) &&
          VerifyField<uint8_t>(v, slot(3), 1) && VerifyOffset(v, slot(4)) && VerifyOffset(v, slot(5)) &&
          v.VerifyVector(customOptions()))) {
      return false;
    }
    // Each options type that readOptions reads needs a case here with the same table type. Without
    // one its fields would be read unverified. A null table passes VerifyTable.
    switch (optionsType()) {
      case BuiltinOptionsType::None: break;
      case BuiltinOptionsType::Conv2D: if (!v.VerifyTable(options<Conv2DOptions>())) return false; break;
      case BuiltinOptionsType::DepthwiseConv2D:
        if (!v.VerifyTable(options<DepthwiseConv2DOptions>())) return false;
        break;
      case BuiltinOptionsType::Add:
      case BuiltinOptionsType::Mul: if (!v.VerifyTable(options<ArithmeticOptions>())) return false; break;
      case BuiltinOptionsType::ResizeBilinear:
        if (!v.VerifyTable(options<ResizeBilinearOptions>())) return false;
        break;
      case BuiltinOptionsType::Reducer: if (!v.VerifyTable(options<ReducerOptions>())) return false; break;
      default: break;  // tables of other operators are never read
    }
    // Balances VerifyTableStart, which counts nesting depth; leaving it out would make long lists
    // of tables run into the verifier's depth limit.
    return v.EndTable();
  }
};

struct SubGraph : private flatbuffers::Table {
 public:
  const flatbuffers::Vector<flatbuffers::Offset<Tensor>>* tensors() const {
    return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<Tensor>>*>(slot(0));
  }
  // Tensor indices, as in Operator. An absent list comes out of readGraph as an empty one.
  const IntVector* inputs() const { return GetPointer<const IntVector*>(slot(1)); }
  const IntVector* outputs() const { return GetPointer<const IntVector*>(slot(2)); }
  const flatbuffers::Vector<flatbuffers::Offset<Operator>>* operators() const {
    return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<Operator>>*>(slot(3));
  }
  bool Verify(flatbuffers::Verifier& v) const {
    // Tensors and operators each take two steps: VerifyVector checks that the array of offsets
    // lies in the file, then VerifyVectorOfTables follows each offset and calls that element's
    // Verify.
    return VerifyTableStart(v) && VerifyOffset(v, slot(0)) && v.VerifyVector(tensors()) &&
           v.VerifyVectorOfTables(tensors()) && VerifyOffset(v, slot(1)) && v.VerifyVector(inputs()) &&
           VerifyOffset(v, slot(2)) && v.VerifyVector(outputs()) && VerifyOffset(v, slot(3)) &&
           v.VerifyVector(operators()) && v.VerifyVectorOfTables(operators()) && v.EndTable();
  }
};

// The root table. VerifyBuffer<Model> calls Verify below, which descends through the subgraphs
// into tensors, operators and their options, so a table type that is to be read must be reachable
// from here.
struct Model : private flatbuffers::Table {
 public:
  // Reads 0 when absent, which readGraph refuses because it accepts only 3.
  uint32_t version() const { return GetField<uint32_t>(slot(0), 0); }
  const flatbuffers::Vector<flatbuffers::Offset<OperatorCode>>* operatorCodes() const {
    return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<OperatorCode>>*>(slot(1));
  }
  const flatbuffers::Vector<flatbuffers::Offset<SubGraph>>* subgraphs() const {
    return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<SubGraph>>*>(slot(2));
  }
  // Buffers have id 4; id 3 is not read. Tensors refer to entries of this list by position.
  const flatbuffers::Vector<flatbuffers::Offset<Buffer>>* buffers() const {
    return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<Buffer>>*>(slot(4));
  }
  bool Verify(flatbuffers::Verifier& v) const {
    // This checks structure only. That the lists are present, that there is one subgraph and that
    // indices are in range is left to readGraph.
    return VerifyTableStart(v) && VerifyField<uint32_t>(v, slot(0), 4) && VerifyOffset(v, slot(1)) &&
           v.VerifyVector(operatorCodes()) && v.VerifyVectorOfTables(operatorCodes()) &&
           VerifyOffset(v, slot(2)) && v.VerifyVector(subgraphs()) && v.VerifyVectorOfTables(subgraphs()) &&
           VerifyOffset(v, slot(4)) && v.VerifyVector(buffers()) && v.VerifyVectorOfTables(buffers()) &&
           v.EndTable();
  }
};

// The file identifier at bytes 4..7 of every TFLite model.
constexpr const char* kFileIdentifier = "TFL3";

}  // namespace qp::tflite
