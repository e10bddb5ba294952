// The specialised main programs an instance has drawn with, one per combination of switched-off
// features it met (MainSwitches), each linked through the shared program cache, so that the
// instances on one GL context share it like every other program. A variant is compiled in the
// background where the driver allows it; until it is linked the general main program draws.
#pragma once

#include "framework/MainSwitches.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

class MainVariants {
public:
    using TextFor = std::function<std::string(VariantKey)>;

    // Compiles the variant for `key` and waits for it (GL initialisation). False when it failed;
    // it is then never tried again until Release.
    bool CompileNow(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    // The variant for `key` once it is linked, else nullptr: the first call starts its compile,
    // later ones ask whether it is done. Never waits where the driver compiles in parallel.
    ffglex::FFGLShader* Ready(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    // Every variant, linked or still compiling; the failures are forgotten.
    void Release();

    size_t Count() const { return variants_.size(); }

private:
    struct Variant {
        VariantKey key = 0;
        std::unique_ptr<ffglex::FFGLShader> program;
        bool failed = false;
    };
    Variant& Find(VariantKey key);

    std::vector<Variant> variants_;
};

}  // namespace fx
