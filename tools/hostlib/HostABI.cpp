/*
 * Moves float bits in and out of the value union with memcpy, so 1.0f travels as 0x3F800000, and
 * recognises failed pointer answers.
 */
#include "HostABI.h"

#include <cstring>

namespace hostlib {

FFMixed mixedFromFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return mixedFromUInt(bits);
}

float floatFromMixed(FFMixed value) {
    float result = 0.0f;
    std::memcpy(&result, &value.UIntValue, sizeof result);
    return result;
}

bool isFailedPointer(FFMixed value) {
    return value.PointerValue == nullptr || value.UIntValue == result::kFail;
}

}  // namespace hostlib
