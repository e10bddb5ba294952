// The specialised main programs of one general main program on one GL context, shared by the
// instances that draw with it and bounded: each linked variant holds several megabytes of
// driver memory, and a show that keeps switching features would otherwise link a new one for
// every combination it meets, for as long as the instances live.
#pragma once

#include "framework/MainSwitches.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace fx {

// Variants kept linked per context beside the general program. One costs 3–4 MB on llvmpipe;
// eight are every combination of the three features a VJ moves between, so a show that stays
// with them never links twice. More are alive only while more instances each draw a different one.
constexpr size_t kMaxMainVariants = 8;

// A ContextSharedPool entry.
struct MainVariantSet {
    struct Variant {
        ffglex::FFGLShader program;
        int holders = 0;          // instances drawing with it, or waiting for it to link
        uint64_t lastDrawn = 0;   // the set's draw count when it last drew
        bool failed = false;      // never tried again while the set lives
        // Drawn once, on one pixel, since it was linked: llvmpipe turns a program into machine
        // code at its first draw, and a frame that linked it and paid for that too would stall.
        bool firstDrawn = false;
    };

    void* context = nullptr;
    int references = 0;
    GLuint general = 0;  // the general main program these are variants of
    bool generalDrawn = false;  // the general program has had its first draw on this context
    std::map<VariantKey, Variant> variants;  // map: erasing one leaves references to the others valid
    uint64_t draws = 0;

    Variant& Record(VariantKey key) { return variants[key]; }
    // Before `key` starts to link: while kMaxMainVariants others are linked or linking, the
    // one drawn least recently that no instance holds is released (and forgotten).
    void MakeRoomFor(VariantKey key);
    void MarkDrawn(Variant& variant) { variant.lastDrawn = ++draws; }
    size_t LiveCount() const;
    void ReleaseGL();
};

}  // namespace fx
