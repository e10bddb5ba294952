// Programs a feature needs before it can take over, made a share per frame so that no frame
// waits for all of them: where the driver compiles in parallel, a few compiles are started a
// frame and every one started is asked each frame whether it is done; elsewhere one program is
// compiled and linked a frame. The feature stays off (its frames go on without it) until every
// program is linked; its first draws follow (FirstDraws), since llvmpipe turns a program into
// machine code only when it is first drawn.
#pragma once

#include "host/ffgl/ffglex/FFGLShader.h"

#include <functional>
#include <string>
#include <vector>

namespace fx {

// How far a feature made over several frames has got.
enum class Readiness { NotYet, Ready, Failed };

// Compiles started in one frame where the driver compiles in parallel: starting one costs the
// frame next to nothing there, but Mesa offers the extension on llvmpipe too and compiles at once.
constexpr int kParallelCompileStartsPerFrame = 4;

class ProgramWarmUp {
public:
    // The program is compiled by a later share (or CompileAllNow), its fragment text made then.
    using TextMaker = std::function<std::string()>;
    void Queue(ffglex::FFGLShader& program, std::string vertexText, TextMaker fragmentText);
    // One frame's share. Failed when a program did not compile or link: the queue then holds
    // nothing, and the programs it made are released.
    Readiness CompileShare();
    // Every queued program compiled now, waiting for each (GL initialisation, tools). False as above.
    bool CompileAllNow();
    bool Done() const { return next_ == programs_.size() && Pending() == 0; }
    // Forgets the queue; the programs themselves are their owner's to release.
    void Clear();

private:
    struct Queued {
        ffglex::FFGLShader* program;
        std::string vertexText;
        TextMaker fragmentText;
    };
    size_t Pending() const;
    Readiness Fail();

    std::vector<Queued> programs_;
    size_t next_ = 0;  // the first not yet started
};

}  // namespace fx
