/*
 * Spreads the compiling of queued programs over several calls, or finishes it in one. next_ splits
 * the list: entries before it have been started, the rest have not. CompileShare advances next_
 * and polls the started ones, while CompileAllNow can take over midway. A failure on either path
 * releases the queued programs and empties the list.
 */
#include "framework/ProgramWarmUp.h"

#include "framework/WarmUpReport.h"
#include "host/ffgl/ffglex/ProgramLinker.h"

namespace fx {

void ProgramWarmUp::Queue(ffglex::FFGLShader& program, std::string vertexText, TextMaker fragmentText)
{
    programs_.push_back({&program, std::move(vertexText), std::move(fragmentText)});
}

size_t ProgramWarmUp::Pending() const
{
    size_t pending = 0;
    for (size_t i = 0; i < next_; ++i)
        pending += programs_[i].program->IsCompiling() ? 1 : 0;
    return pending;
}

Readiness ProgramWarmUp::Fail()
{
    for (Queued& queued : programs_)
        queued.program->FreeGLResources();
    Clear();
    return Readiness::Failed;
}

Readiness ProgramWarmUp::CompileShare()
{
    const size_t starts = ffglex::driverCompilesInParallel() ? kParallelCompileStartsPerFrame : 1;
    // With ten queued and parallel compiling, calls start 4, 4 and 2, so Ready comes on the third
    // at the earliest; an empty queue is Ready at once.
    for (size_t started = 0; started < starts && next_ < programs_.size(); ++started) {
        Queued& queued = programs_[next_++];
        noteWarmUpCompile();
        if (!queued.program->BeginCompile(queued.vertexText, queued.fragmentText()))
            return Fail();
    }
    for (size_t i = 0; i < next_; ++i)
        if (programs_[i].program->IsCompiling() && programs_[i].program->PollCompile() == ffglex::FFGLShader::Progress::Failed)
            return Fail();
    return Done() ? Readiness::Ready : Readiness::NotYet;
}

bool ProgramWarmUp::CompileAllNow()
{
    for (; next_ < programs_.size(); ++next_) {
        Queued& queued = programs_[next_];
        if (!queued.program->IsReady() && !queued.program->Compile(queued.vertexText, queued.fragmentText())) {
            Fail();
            return false;
        }
    }
    // Programs begun by CompileShare may still be pending; Compile drops that attempt and acquires
    // a linked program instead.
    for (Queued& queued : programs_)
        if (queued.program->IsCompiling() && !queued.program->Compile(queued.vertexText, queued.fragmentText())) {
            Fail();
            return false;
        }
    return true;
}

void ProgramWarmUp::Clear()
{
    programs_.clear();
    next_ = 0;
}

}  // namespace fx
