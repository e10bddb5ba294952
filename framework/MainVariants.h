// An instance's view of the specialised main programs: one per combination of switched-off
// features (MainSwitches), kept in the set of its GL context (MainVariantSet), which the
// instances on that context share and which keeps only the most recently drawn. A variant is
// compiled in the background where the driver allows it; until it is linked the general main
// program draws, and the same when a variant released for another is needed again.
#pragma once

#include "framework/MainSwitches.h"
#include "framework/MainVariantSet.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <GL/glew.h>

#include <functional>
#include <string>
#include <string_view>

namespace fx {

class MainVariants {
public:
    using TextFor = std::function<std::string(VariantKey)>;

    // Joins the variants of `generalProgram` on the current context (GL initialisation).
    void Attach(GLuint generalProgram);
    // Compiles the variant for `key` and waits for it (GL initialisation). False when it failed;
    // it is then never tried again while the context's set lives.
    bool CompileNow(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    // The variant for `key` once it is linked, else nullptr: the first call starts its compile,
    // later ones ask whether it is done. Never waits where the driver compiles in parallel.
    // This instance holds it from now on, so that no other instance's new variant releases it.
    ffglex::FFGLShader* Ready(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    // This frame draws with the general program: the variant held before may go.
    void DrawGeneral() { Hold(0); }
    // Leaves the set; the last instance to leave releases every variant in it.
    void Release();

private:
    // Moves this instance's hold to `key` (0: none; no variant has every switch on).
    void Hold(VariantKey key);

    MainVariantSet* set_ = nullptr;
    VariantKey held_ = 0;
};

}  // namespace fx
