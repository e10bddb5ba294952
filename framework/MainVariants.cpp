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

bool MainVariants::Linked(MainVariantSet::Variant& variant, VariantKey key, std::string_view vertexText,
                          const TextFor& fragmentFor)
{
    if (variant.failed)
        return false;
    ffglex::FFGLShader& program = variant.program;
    if (!program.IsReady() && !program.IsCompiling()) {
        set_->MakeRoomFor(key);
        if (!program.BeginCompile(vertexText, fragmentFor(key))) {
            variant.failed = true;
            return false;
        }
    }
    switch (program.PollCompile()) {
    case ffglex::FFGLShader::Progress::Ready:
        set_->MarkDrawn(variant);
        return true;
    case ffglex::FFGLShader::Progress::Compiling:
        return false;
    case ffglex::FFGLShader::Progress::Failed:
        break;
    }
    variant.failed = true;
    return false;
}

MainDraw MainVariants::ForFrame(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor,
                                bool firstUseWaits, bool firstDrawAllowed)
{
    MainDraw draw;
    const bool firstFrame = !drewAFrame_;
    drewAFrame_ = true;
    // A switch's own frame may already make the general program's machine code again (its
    // textures change with the features): the variant's first draw waits for the next.
    const bool askedBefore = key == lastKey_;
    lastKey_ = key;
    if (!set_)
        return draw;
    Hold(key);
    MainVariantSet::Variant* variant = key != 0 ? &set_->Record(key) : nullptr;
    const bool wasLinked = variant && variant->program.IsReady();
    if (!variant || !Linked(*variant, key, vertexText, fragmentFor)) {
        set_->generalDrawn = true;
        return draw;
    }
    if (firstUseWaits)
        variant->firstDrawn = true;
    if (variant->firstDrawn) {
        draw.variant = &variant->program;
        // The general program's first draw, a frame after the instance's own first frame: so
        // that the frame of a later switch, which the general program draws, does not pay for it.
        if (!set_->generalDrawn && !firstFrame && !firstUseWaits && firstDrawAllowed) {
            draw.generalOnOnePixel = true;
            set_->generalDrawn = true;
        }
        return draw;
    }
    // A frame after it was linked and asked for, beside a general program that has drawn before.
    if (wasLinked && askedBefore && set_->generalDrawn && firstDrawAllowed) {
        draw.onePixel = &variant->program;
        variant->firstDrawn = true;
    }
    set_->generalDrawn = true;
    return draw;
}

MainDraw MainVariants::ForOwnFirstFrame(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor)
{
    MainDraw draw;
    drewAFrame_ = true;
    lastKey_ = key;
    if (!set_)
        return draw;
    Hold(key);
    if (key != 0 && Linked(set_->Record(key), key, vertexText, fragmentFor))
        draw.variant = &set_->Record(key).program;
    return draw;
}

void MainVariants::NoteHeldFirstDrawn()
{
    if (set_ && held_ != 0)
        set_->Record(held_).firstDrawn = true;
}

void MainVariants::Release()
{
    Hold(0);
    drewAFrame_ = false;
    lastKey_ = 0;
    ContextSharedPool<MainVariantSet>::Instance().ReleaseSlot(set_);
}

}  // namespace fx
