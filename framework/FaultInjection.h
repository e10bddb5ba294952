// Test-only failure switches. The shipped plugin is built without them and every query
// below is a constant false; the test build of the plugin reads them from the environment
// variable "QP_FAULTS", a comma-separated list of "site" or "site:detail" entries, e.g.
//   QP_FAULTS=pass-program:physics        the physics pass program fails to compile
//   QP_FAULTS=fbo-create:480x270          every 480 × 270 render target fails to be created
//   QP_FAULTS=main-variant                every variant of the main program fails to compile
// and a probe, "QP_PROBE", that shows an intermediate target instead of the picture.
#pragma once

#include <string_view>

namespace fx {

#if defined(QP_FAULT_INJECTION)
constexpr bool kTestProbesEnabled = true;
bool faultInjected(std::string_view site, std::string_view detail);
bool faultInjected(std::string_view site, int width, int height);
// "QP_PROBE": the name of an intermediate target that the frame copies, texel for texel, into
// the host framebuffer at its end, so that tests can read the analysis fields back.
std::string_view probeRequested();
#else
constexpr bool kTestProbesEnabled = false;
constexpr bool faultInjected(std::string_view, std::string_view) { return false; }
constexpr bool faultInjected(std::string_view, int, int) { return false; }
constexpr std::string_view probeRequested() { return {}; }
#endif

}  // namespace fx
