// The person matte of a frame ("Mask_Source" "Person Matte"): the shared network on the frame and
// the crops this instance places, and its refinement of it. Its programs are made a share a frame from the
// first frame that asks for it, and each of its passes drawn once on one pixel, one a frame,
// before it takes over; until then the frame reads the mask source used before it.
#include "framework/FXBase.h"
#include "pipeline/PassDraw.h"
#include "pipeline/TemporalRates.h"

GLuint FXBase::NoPersonMatte()
{
    // Weights 0, offset 0 (a = 1 less the offset), in the model's format and filtering. llvmpipe's
    // machine code for a program also depends on whether each side of a texture it reads is a power
    // of two: a side of 1 where the model's is one, else 3.
    auto sideLike = [](int side) { return (side & (side - 1)) == 0 ? 1 : 3; };
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    const fx::matte::TensorShape& model = network.tensors[network.output];
    if (noPersonMatte_.GetGLID() == 0
        && noPersonMatte_.Create(sideLike(model.width), sideLike(model.height), fx::matte::kModelFormat))
        fx::clearTarget(noPersonMatte_, 0.0f, 0.0f, 0.0f, 1.0f);
    return noPersonMatte_.GetTextureID();
}

float FXBase::MaskModeWithoutMatte() const
{
    // Mode 3 with no matte bound reads as no subject.
    return maskSourceBeforeMatte_ >= 0.0f ? maskSourceBeforeMatte_ : fx::kMaskModePersonMatte;
}

GLuint FXBase::RunPersonMatte(const fx::FrameContext& frame)
{
    // Made from the first frame that asks for it (nothing for an instance that never does), a
    // share a frame, shared with the other instances on the context and held until DeInitGL;
    // after a failure the next frame starts again.
    if (!fx::matte::acquirePersonMatte(personMatte_))
        return 0;
    switch (personMatte_->Prepare(firstUseWaits_)) {
    case fx::Readiness::Failed:
        fx::matte::releasePersonMatte(personMatte_);
        return 0;
    case fx::Readiness::NotYet:
        return 0;
    case fx::Readiness::Ready:
        break;
    }
    fx::matte::PersonMatteGL& network = personMatte_->network;
    fx::matte::MatteTiles& tiles = personMatte_->tiles;
    if (!matteRefinement_.IsReady() || !cropPlacement_.IsReady()) {
        // Their programs are this frame's share.
        matteRefinementFirstDraws_.Clear();
        cropPlacementFirstDraws_.Clear();
        if (!matteRefinement_.Create(tiles.Width(), tiles.Height())
            || !cropPlacement_.Create(tiles.Width(), tiles.Height()) || !firstUseWaits_)
            return 0;
    }
    const fx::matte::MattePicture picture{frame.currentInput, static_cast<int>(frame.input.Width),
                                          static_cast<int>(frame.input.Height), frame.maxU, frame.maxV};
    // Passes before the physics use the previous frame's step (RunFieldsStage).
    const float hold = fx::decayPerStep(fx::matte::kHoldPerFrameAt60, fieldDeltaTime_.step);
    const float motionFade = fx::decayPerStep(fx::matte::kMotionFadePerFrameAt60, fieldDeltaTime_.step);
    const float confirmedFade = fx::decayPerStep(fx::matte::kConfirmedFadePerFrameAt60, fieldDeltaTime_.step);
    const float trialFade = fx::decayPerStep(fx::matte::kCropTrialFadePerFrameAt60, fieldDeltaTime_.step);
    // The crops come from the last frame's findings, read on the GPU: nothing waits for them.
    const fx::matte::CropEvidence evidence{matteRefinement_.StateTexture(), matteRefinement_.MotionTexture()};
    auto runNetwork = [&] {
        if (!network.Run(picture.texture, picture.width, picture.height, picture.maxU, picture.maxV, ScreenQuad(),
                         cropPlacement_.CropsTexture()))
            return false;
        tiles.Run(network.MatteTexture(), cropPlacement_.CropsTexture(), ScreenQuad());
        return true;
    };
    auto runRefinement
        = [&] { matteRefinement_.Run(tiles.MatteTexture(), cropPlacement_.CropsTexture(), picture, hold, motionFade, confirmedFade, trialFade,
            ScreenQuad()); };
    if (!cropPlacementFirstDraws_.Done() && !firstUseWaits_) {
        // The placement's first draw in a frame of its own, not beside the network's first.
        fx::ScopedFirstDraws firstDraw(cropPlacementFirstDraws_);
        cropPlacement_.Run(nullptr, fx::matte::kEmptyCrop, ScreenQuad());
        if (firstDraw.DrewOne())
            return 0;
    }
    if (!personMatte_->firstDraws.Done() && !firstUseWaits_) {
        // The first draws draw the frame's picture, whose crop the placement writes even fresh: a
        // picture with an empty crop would draw no fragment, and its program would stay unmade.
        cropPlacement_.Run(nullptr, fx::matte::kEmptyCrop, ScreenQuad());
        fx::ScopedFirstDraws firstDraw(personMatte_->firstDraws);
        runNetwork();
        if (firstDraw.DrewOne())
            return 0;
    }
    if (!matteRefinementFirstDraws_.Done() && !firstUseWaits_) {
        // The placement's passes with the refinement's: both passes of the placement every time.
        fx::ScopedFirstDraws firstDraw(matteRefinementFirstDraws_);
        cropPlacement_.Run(&evidence, fx::matte::kEmptyCrop, ScreenQuad());
        runRefinement();
        if (firstDraw.DrewOne())
            return 0;
    }
    cropPlacement_.Run(matteRefinement_.HasHistory() ? &evidence : nullptr, cropVisits_.Advance(fieldDeltaTime_.step),
                       ScreenQuad());
    if (!runNetwork())
        return 0;
    runRefinement();
    return matteRefinement_.ModelTexture();
}
