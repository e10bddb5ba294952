// The persistent state of the 96 debris pieces: two sets (A, B) of four 96 × 1 float state
// targets and one 384 × 256 tile atlas each. Set `read` holds the current state; a step
// writes the other set and then flips `read`.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"

#include <cstdint>

namespace fx {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisStateKinds = 4;  // s0 .. s3
constexpr int kAtlasColumns = 12;
constexpr int kAtlasRows = 8;
constexpr int kAtlasTile = 32;
constexpr int kAtlasWidth = kAtlasColumns * kAtlasTile;
constexpr int kAtlasHeight = kAtlasRows * kAtlasTile;

struct DebrisSet {
    ffglex::FFGLFBO state[kDebrisStateKinds];  // GL_RGBA32F, texel x = piece
    ffglex::FFGLFBO atlas;                      // GL_RGBA8, premultiplied tiles
};

struct DebrisState {
    DebrisSet sets[2];
    int read = 0;               // the set holding the current state
    uint32_t frameCounter = 0;  // debris frames so far
    float ptime = 0;            // seconds of debris time, wrapped at 4096

    const DebrisSet& Current() const { return sets[read]; }
    DebrisSet& Next() { return sets[1 - read]; }
    void Flip() { read = 1 - read; }

    // The targets exist once the s0 target of set A has a framebuffer.
    bool Allocated() const { return sets[0].state[0].GetGLID() != 0; }
    // Creates all ten targets cleared to zero (every piece dead). If one cannot be created,
    // releases the others too, so that the next frame retries from nothing.
    bool Allocate();
    // Deletes the ten targets; the read index, frame counter and time are kept.
    void Release();
};

}  // namespace fx
