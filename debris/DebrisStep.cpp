// The debris step of a frame: preparation before the main pass (programs, the pooled canvas
// the main pass draws into, the state and tile targets), then after it four simulation passes,
// the atlas pass, the per-piece and binning passes and the composite into the host's framebuffer.
#include "debris/DebrisMaterial.h"
#include "diagnostics/BenchStageClock.h"
#include "framework/FXBase.h"
#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"

#include <cmath>

namespace {

// Texture units of the simulation program.
constexpr GLuint kSimCanvasUnit = 0;
constexpr GLuint kSimStateUnits[fx::kDebrisStateKinds] = {1, 2, 3, 7};
constexpr GLuint kSimPhysicsUnit = 4;
constexpr GLuint kSimMaskUnit = 5;
constexpr GLuint kSimMotionUnit = 6;

constexpr const char* kStateSamplers[fx::kDebrisStateKinds] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};

// Texture units of the composite (both of its programs).
constexpr GLuint kCompositeCanvasUnit = 0;
constexpr GLuint kCompositeAtlasUnit = 1;
constexpr GLuint kCompositePiecesUnit = 2;
constexpr GLuint kCompositeBinsUnit = 3;
constexpr GLuint kCompositeHostInputUnit = 4;

// Below full scale the composite does the final mix with the host's input at the viewport's
// size (its share of the blend set in both programs); at full scale the pieces fade with "Mix".
void setHostInputShare(ffglex::FFGLShader& program, const fx::FrameContext& frame, float share)
{
    program.Set("inputShare", share);
    if (share > 0.0f) {
        program.Set("hostInput", static_cast<int>(kCompositeHostInputUnit));
        program.Set("maxUV", frame.maxU, frame.maxV);
    }
}

// The seed of a debris frame: a slow, non-repeating walk through the hash.
float debrisSeed(uint32_t frameCounter)
{
    return static_cast<float>(frameCounter % 9973u) * 0.61803f + 1.0f;
}

void setSimulationMaterial(ffglex::FFGLShader& program, const fx::DebrisMaterial& m)
{
    program.Set("mG", m.mG);
    program.Set("mTau", m.mTau);
    program.Set("mInherit", m.mInherit);
    program.Set("mPop", m.mPop);
    program.Set("mSpin", m.mSpin);
    program.Set("mLife", m.mLife);
    program.Set("mSizeMin", m.mSizeMin);
    program.Set("mSizeMax", m.mSizeMax);
    program.Set("mSpawn", m.mSpawn);
    program.Set("mDrip", m.mDrip);
    program.Set("mTurb", m.mTurb);
    program.Set("mSizeBy", m.mSizeBy);
    program.Set("mRest", m.mRest);
    program.Set("mFric", m.mFric);
}

void setRenderMaterial(ffglex::FFGLShader& program, const fx::DebrisMaterial& m)
{
    program.Set("mLife", m.mLife);
    program.Set("mStretch", m.mStretch);
    program.Set("mExpand", m.mExpand);
    program.Set("mTwinkle", m.mTwinkle);
    program.Set("mAdditive", m.mAdditive);
    program.Set("mQuant", m.mQuant);
}

}  // namespace

bool FXBase::PrepareDebris(int width, int height, int viewWidth, int viewHeight, long materialOption)
{
    if (width <= 0 || height <= 0 || viewWidth <= 0 || viewHeight <= 0)
        return false;
    if (debrisProgramsFailed_)
        return false;
    const int shapeKind =
        fx::kDebrisMaterials[fx::debrisMaterialRow(materialOption, defaultDebrisPreset_)].mShape;
    if (firstUseWaits_) {
        if ((!programs_.debrisReady() && !programs_.compileDebris()) || !programs_.compileDebrisShape(shapeKind)) {
            debrisProgramsFailed_ = true;
            return false;
        }
    } else {
        // Made a share a frame; meanwhile the frame goes on without debris.
        const fx::Readiness programs = programs_.debrisShare(shapeKind);
        if (programs == fx::Readiness::Failed)
            debrisProgramsFailed_ = true;
        if (programs != fx::Readiness::Ready)
            return false;
        if (debrisShapeDrawn_ != shapeKind)
            debrisFirstDraws_.Clear();  // a new composite: the step is played through again
        debrisShapeDrawn_ = shapeKind;
    }
    if (!fx::acquireSharedTarget(debrisCanvas_, width, height))
        return false;
    // The tile targets follow the host viewport; made with the state targets, all or nothing.
    if (!debrisTiles_.ReadyFor(viewWidth, viewHeight) && !debrisTiles_.Allocate(viewWidth, viewHeight)) {
        debris_.Release();
        return false;
    }
    if (width == debrisCanvasWidth_ && height == debrisCanvasHeight_ && debris_.Allocated())
        return true;
    // A new render size keeps the pieces where they are, in canvas coordinates.
    if (!debris_.Allocated() && !debris_.Allocate()) {
        debrisTiles_.Release();
        return false;
    }
    debrisCanvasWidth_ = width;
    debrisCanvasHeight_ = height;
    return true;
}

void FXBase::RunDebrisStep(const fx::FrameContext& frame)
{
    const float aspect = debrisCanvasHeight_ >= 1
                             ? static_cast<float>(debrisCanvasWidth_) / static_cast<float>(debrisCanvasHeight_)
                             : 1.7778f;
    const float dt = fieldDeltaTime_.step;
    ++debris_.frameCounter;
    debris_.ptime = std::fmod(debris_.ptime + dt, 4096.0f);
    const float seed = debrisSeed(debris_.frameCounter);
    const fx::DebrisMaterial& material =
        fx::kDebrisMaterials[fx::debrisMaterialRow(frame.materialOption, defaultDebrisPreset_)];
    const GLuint canvas = debrisCanvas_->target.GetTextureID();
    const fx::DebrisSet& current = debris_.Current();
    fx::DebrisSet& next = debris_.Next();

    // Simulation: one pass per state kind, all reading the current set.
    {
        ffglex::FFGLShader& program = programs_.debrisSimulation;
        ffglex::ScopedShaderBinding shader(program.GetGLID());
        fx::ScopedTextureUnits units;
        units.Bind(kSimCanvasUnit, canvas);
        program.Set("fxTex", static_cast<int>(kSimCanvasUnit));
        for (int kind = 0; kind < fx::kDebrisStateKinds; ++kind) {
            units.Bind(kSimStateUnits[kind], current.state[kind].GetTextureID());
            program.Set(kStateSamplers[kind], static_cast<int>(kSimStateUnits[kind]));
        }
        const GLuint mask = fields_.mask.Current().GetTextureID();
        units.Bind(kSimPhysicsUnit, fields_.physics.CurrentPhysics().GetTextureID());
        program.Set("physTex", static_cast<int>(kSimPhysicsUnit));
        units.Bind(kSimMaskUnit, mask);
        program.Set("fieldTex", static_cast<int>(kSimMaskUnit));
        units.Bind(kSimMotionUnit, motionFieldOn_ ? fields_.motion.Current().GetTextureID() : mask);
        program.Set("motionTex", static_cast<int>(kSimMotionUnit));

        program.Set("useMotion", motionFieldOn_ ? 1.0f : 0.0f);
        program.Set("dt", dt);
        program.Set("amount", frame.debrisAmount);
        program.Set("inertia", frame.inertia);
        program.Set("seed", seed);
        program.Set("aspect", aspect);
        program.Set("mFloor", ParamValueOr("Ground", 1.0f) > 0.5f ? 1.0f : 0.0f);
        program.Set("mCollide", ParamValueOr("Collide", 1.0f) * material.mCollide);
        setSimulationMaterial(program, material);

        for (int kind = 0; kind < fx::kDebrisStateKinds; ++kind) {
            ffglex::ScopedFBOBinding target(next.state[kind].GetGLID());
            glViewport(0, 0, fx::kDebrisPieces, 1);
            program.Set("stage", static_cast<float>(kind));
            if (fx::passAdmitted())
                ScreenQuad().Draw();
        }
    }
    fx::benchPassClockMark("debris-simulation");

    // Atlas: newborn pieces capture their tile, the others carry theirs over.
    fx::drawPass("debris-atlas", programs_.debrisAtlas, next.atlas, ScreenQuad(),
                 {{0, "fxTex", canvas},
                  {1, "prevAtlas", current.atlas.GetTextureID()},
                  {2, "s0Tex", next.state[0].GetTextureID()},
                  {3, "s2Tex", next.state[2].GetTextureID()}},
                 {fx::PassUniform::Float("aspect", aspect)});
    debris_.Flip();

    const fx::DebrisSet& drawn = debris_.Current();
    if constexpr (fx::kBenchStageClockEnabled)
        fx::benchReportLivingPieces(drawn.state[1].GetGLID(), fx::kDebrisPieces);

    // What does not depend on the pixel, once per piece.
    fx::drawPass("debris-pieces", programs_.debrisPieces, debrisTiles_.pieces, ScreenQuad(),
                 {{0, "s0Tex", drawn.state[0].GetTextureID()},
                  {1, "s1Tex", drawn.state[1].GetTextureID()},
                  {2, "s2Tex", drawn.state[2].GetTextureID()},
                  {3, "s3Tex", drawn.state[3].GetTextureID()}},
                 {fx::PassUniform::Float("lastDt", dt), fx::PassUniform::Float("aspect", aspect),
                  fx::PassUniform::Float("mLife", material.mLife), fx::PassUniform::Float("mStretch", material.mStretch),
                  fx::PassUniform::Float("mExpand", material.mExpand), fx::PassUniform::Float("mFlutA", material.mFlutA),
                  fx::PassUniform::Float("mFlutW", material.mFlutW), fx::PassUniform::Float("mQuant", material.mQuant),
                  fx::PassUniform::Float("mShape", static_cast<float>(material.mShape))});

    // Which pieces each tile of the output must visit.
    const float viewWidth = static_cast<float>(frame.viewport[2]);
    const float viewHeight = static_cast<float>(frame.viewport[3]);
    fx::drawPass("debris-bins", programs_.debrisBins, debrisTiles_.bins, ScreenQuad(),
                 {{0, "pieceTex", debrisTiles_.pieces.GetTextureID()}},
                 {fx::PassUniform::Vec2("viewSize", viewWidth, viewHeight), fx::PassUniform::Float("aspect", aspect)});

    // Composite into the host's framebuffer over the host viewport: the effect image alone in one
    // quad, then the full composite over the tiles that pieces reach, one quad per tile.
    glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    const GLsizei tiles = debrisTiles_.bins.GetWidth() * (debrisTiles_.bins.GetHeight() - 1);
    const float tilesAcross = viewWidth / static_cast<float>(fx::kDebrisTileSize);
    const float tilesUp = viewHeight / static_cast<float>(fx::kDebrisTileSize);
    fx::ScopedTextureUnits units;
    units.Bind(kCompositeCanvasUnit, canvas);
    units.Bind(kCompositeAtlasUnit, drawn.atlas.GetTextureID());
    units.Bind(kCompositePiecesUnit, debrisTiles_.pieces.GetTextureID());
    units.Bind(kCompositeBinsUnit, debrisTiles_.bins.GetTextureID());
    const bool mixHere = frame.MixPlace(fx::MainTarget::DebrisCanvas) == fx::FinalMixPlace::DebrisComposite;
    const float inputShare = mixHere ? 1.0f - frame.finalMix : 0.0f;
    if (mixHere)
        units.Bind(kCompositeHostInputUnit, frame.input.Handle);
    {
        ffglex::FFGLShader& program = programs_.debrisEmptyTiles;
        ffglex::ScopedShaderBinding shader(program.GetGLID());
        program.Set("fxTex", static_cast<int>(kCompositeCanvasUnit));
        setHostInputShare(program, frame, inputShare);
        if (fx::passAdmitted())
            ScreenQuad().Draw();
    }
    fx::benchPassClockMark("debris-empty-tiles");
    ffglex::FFGLShader& program = programs_.debrisRender[material.mShape];
    if (!program.IsReady())
        return;  // built by PrepareDebris for this frame's material; never reached otherwise
    ffglex::ScopedShaderBinding shader(program.GetGLID());
    program.Set("fxTex", static_cast<int>(kCompositeCanvasUnit));
    program.Set("atlasTex", static_cast<int>(kCompositeAtlasUnit));
    program.Set("pieceTex", static_cast<int>(kCompositePiecesUnit));
    program.Set("binTex", static_cast<int>(kCompositeBinsUnit));
    program.Set("tilesPerUv", tilesAcross, tilesUp);
    program.Set("aspect", aspect);
    program.Set("ptime", debris_.ptime);
    program.Set("effectMix", mixHere ? 1.0f : frame.finalMix);
    setHostInputShare(program, frame, inputShare);
    setRenderMaterial(program, material);
    if (fx::passAdmitted())
        ScreenQuad().DrawInstanced(tiles);
    fx::benchPassClockMark("debris-composite");
}
