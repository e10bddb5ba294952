// Turns a concrete effect's stand-alone fragment text into the fragment code of the
// main program: the effect's main becomes a callable function, its host coordinate
// follows the framework's displaced one, and fragile built-ins go through guarded
// wrappers. Pure text work, done once per instance.
#pragma once

#include <string>
#include <string_view>

namespace fx {

// Which framework post-processing the assembled program compiles in.
struct AssemblyFlags {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    // The effect's parameter that blends its finished picture with the input (0 input, 1
    // effect), applied by the wrapper after every finishing step; empty when the effect has none.
    std::string finalMix;
};

// The framework's GLSL pieces that surround the effect body.
struct AssemblyTexts {
    std::string_view preamble;
    std::string_view mathWrappers;
    std::string_view commonLibrary;
    std::string_view mainWrapper;
};

// The first "void main()" (exactly those 11 characters) becomes "void fxMainQel()".
std::string renameEffectMain(std::string source);

// Every "i_uv" becomes "fxUV", as plain text (inside longer identifiers and comments too).
std::string redirectInputCoordinate(std::string source);

// Routes calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to their fx wrappers.
// A name is a call when it does not continue an identifier or member access and is followed
// by spaces or tabs (no line break) and "(".
std::string rewriteSafeCalls(std::string text);

// The FX_ switch lines, each ending in a newline; with a final mix, FX_MIX_AMOUNT names its uniform.
std::string definesBlock(const AssemblyFlags& flags);

// defines, preamble, math wrappers, then the rewritten common library + effect body + main
// wrapper, joined by single newlines.
std::string assembleEffectSource(std::string_view effectSource, const AssemblyFlags& flags,
                                 const AssemblyTexts& texts);

} // namespace fx
