// An effect: one input texture, the effect vertex shader (i_uv = vUV × maxUV) and the
// effect fragment header with the standard uniforms and "inputTexture".
#pragma once

#include "host/ffgl/ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    Effect();
};

}  // namespace ffglqs
