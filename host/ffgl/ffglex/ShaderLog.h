// Where shader compile and link errors go: the debugger output and the standard output.
#pragma once

#include <string>

namespace ffglex {

void writeShaderLog(const std::string& message);

}  // namespace ffglex
