// Temporal targets: a pair read/written in turn, and the warm-up count that keeps a freshly
// (re)started history out of the first two frames.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"

namespace fx {

struct PingPongPair {
    ffglex::FFGLFBO targets[2];
    int current = 0;  // the member holding the newest result

    ffglex::FFGLFBO& Current() { return targets[current]; }
    const ffglex::FFGLFBO& Current() const { return targets[current]; }
    ffglex::FFGLFBO& Next() { return targets[1 - current]; }
    void Flip() { current = 1 - current; }
    bool Exists() const { return targets[0].GetGLID() != 0 && targets[1].GetGLID() != 0; }
    // Both or neither: a pair with one member missing is never used.
    bool Create(int width, int height, GLenum internalFormat)
    {
        Release();
        if (targets[0].Create(width, height, internalFormat) && targets[1].Create(width, height, internalFormat))
            return true;
        Release();
        return false;
    }
    void Release()
    {
        targets[0].Release();
        targets[1].Release();
    }
};

struct WarmUp {
    int counter;

    // 1 once the history can be trusted; 0 makes a pass use the current frame only.
    float WarmUniform() const { return counter < 1 ? 1.0f : 0.0f; }
    void Restart() { counter = 2; }
    void Consume()
    {
        if (counter > 0)
            --counter;
    }
};

}  // namespace fx
