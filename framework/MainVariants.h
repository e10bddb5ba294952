// An instance's view of the specialised main programs: one per combination of switched-off
// features (MainSwitches), kept in the set of its GL context (MainVariantSet), which the
// instances on that context share and which keeps only the most recently drawn. A variant is
// compiled in the background where the driver allows it; until it is linked and has had its
// first draw the general main program draws, and the same when a variant released for another
// is needed again.
#pragma once

#include "framework/MainSwitches.h"
#include "framework/MainVariantSet.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <GL/glew.h>

#include <functional>
#include <string>
#include <string_view>

namespace fx {

// What the main pass draws with in one frame. llvmpipe turns a program into machine code at its
// first draw, and that is most of what a new variant costs: a frame makes at most one main
// program's machine code, with a draw on one pixel of its target that the frame's picture then
// covers, never in the frame that linked it or switched to it, nor beside another first draw.
struct MainDraw {
    ffglex::FFGLShader* variant = nullptr;  // draws the frame; nullptr: the general program does
    ffglex::FFGLShader* onePixel = nullptr;  // drawn first, on one pixel: a variant's first draw
    bool generalOnOnePixel = false;          // the same for the general program
};

class MainVariants {
public:
    using TextFor = std::function<std::string(VariantKey)>;

    // Joins the variants of `generalProgram` on the current context (GL initialisation).
    void Attach(GLuint generalProgram);
    // Compiles the variant for `key` and waits for it (GL initialisation). False when it failed;
    // it is then never tried again while the context's set lives.
    bool CompileNow(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    // This frame's programs for the switches that are off (`key`; 0: every switch on, the
    // general program's own). The first call for a key starts its variant's compile, later
    // ones ask whether it is done; never waits where the driver compiles in parallel. This
    // instance holds the variant from then on, so that no other instance's new one releases it.
    // `firstUseWaits`: a linked variant draws the frame at once (offline renderers).
    // `firstDrawAllowed`: false when another program had its first draw in this frame.
    MainDraw ForFrame(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor, bool firstUseWaits,
                      bool firstDrawAllowed);
    // The same in one of the instance's own first frames, which draw each program once on one
    // pixel: the variant once linked, whether it has drawn before or not (NoteHeldFirstDrawn).
    MainDraw ForOwnFirstFrame(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor);
    void NoteHeldFirstDrawn();
    // The general program had its first draw outside ForFrame (the instance's first frames).
    void NoteGeneralDrawn()
    {
        if (set_)
            set_->generalDrawn = true;
    }
    // Leaves the set; the last instance to leave releases every variant in it.
    void Release();

private:
    // Moves this instance's hold to `key` (0: none; no variant has every switch on).
    void Hold(VariantKey key);

    // Linked by now (its compile started or polled): false while compiling or failed.
    bool Linked(MainVariantSet::Variant& variant, VariantKey key, std::string_view vertexText,
                const TextFor& fragmentFor);

    MainVariantSet* set_ = nullptr;
    VariantKey held_ = 0;
    bool drewAFrame_ = false;  // the instance's first frame makes its own programs' machine code
    VariantKey lastKey_ = 0;   // the switches off in the instance's previous frame
};

}  // namespace fx
