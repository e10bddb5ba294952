#include "framework/MainVariants.h"

#include "framework/ContextSharedPool.h"

namespace fx {

void MainVariants::Attach(GLuint generalProgram)
{
    ContextSharedPool<MainVariantSet>::Instance().AcquireInto(
        set_, [=](const MainVariantSet& set) { return set.general == generalProgram; },
        [=](MainVariantSet& set) {
            set.general = generalProgram;
            return true;
        });
}

void MainVariants::Hold(VariantKey key)
{
    if (!set_ || key == held_)
        return;
    if (held_ != 0)
        --set_->Record(held_).holders;
    held_ = key;
    if (held_ != 0)
        ++set_->Record(held_).holders;
}

bool MainVariants::CompileNow(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor)
{
    if (!set_)
        return false;
    Hold(key);
    MainVariantSet::Variant& variant = set_->Record(key);
    if (variant.failed)
        return false;
    if (!variant.program.IsReady()) {
        set_->MakeRoomFor(key);
        if (!variant.program.Compile(vertexText, fragmentFor(key)))
            variant.failed = true;
    }
    if (!variant.failed)
        set_->MarkDrawn(variant);
    return !variant.failed;
}

ffglex::FFGLShader* MainVariants::Ready(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor)
{
    if (!set_)
        return nullptr;
    Hold(key);
    MainVariantSet::Variant& variant = set_->Record(key);
    if (variant.failed)
        return nullptr;
    ffglex::FFGLShader& program = variant.program;
    if (!program.IsReady() && !program.IsCompiling()) {
        set_->MakeRoomFor(key);
        if (!program.BeginCompile(vertexText, fragmentFor(key))) {
            variant.failed = true;
            return nullptr;
        }
    }
    switch (program.PollCompile()) {
    case ffglex::FFGLShader::Progress::Ready:
        set_->MarkDrawn(variant);
        return &program;
    case ffglex::FFGLShader::Progress::Compiling:
        return nullptr;
    case ffglex::FFGLShader::Progress::Failed:
        break;
    }
    variant.failed = true;
    return nullptr;
}

void MainVariants::Release()
{
    Hold(0);
    ContextSharedPool<MainVariantSet>::Instance().ReleaseSlot(set_);
}

}  // namespace fx
