// GLSL texts compiled into the plugin at build time (see cmake/EmbedText.cmake).
// Each view covers the exact bytes of its source file.
#pragma once

#include <string_view>

namespace fx::glsl {

// SDK layer (host/ffgl/glsl/)
extern const std::string_view kEffectVertex;       // effect.vert.glsl: i_uv = vUV * maxUV
extern const std::string_view kEffectHeader;       // effect_header.glsl: version, outputs, standard uniforms

// Framework (shaders/)
extern const std::string_view kPassVertex;         // pass.vert.glsl
extern const std::string_view kPassCopiesVertex;   // pass_copies.vert.glsl
extern const std::string_view kPreamble;           // preamble.glsl: fxUV, fxUV0, revealField, inertiaField, fxInertiaPre
extern const std::string_view kMathWrappers;       // math_wrappers.glsl: fxPow, fxSqrt, … fxSmoothstep
extern const std::string_view kCommonLibrary;      // common.glsl
extern const std::string_view kMainWrapper;        // main_wrapper.glsl: the framework's main()
extern const std::string_view kMaskFragment;       // mask.frag.glsl, compiled after person_matte.glsl
extern const std::string_view kPersonMatteRead;    // person_matte.glsl: personMatteAt, for the mask pass and the library
extern const std::string_view kBlurFragment;       // blur.frag.glsl
extern const std::string_view kMaskSmoothFragment; // mask_smooth.frag.glsl
extern const std::string_view kMotionFragment;     // motion.frag.glsl
extern const std::string_view kPhysicsFragment;    // physics.frag.glsl
extern const std::string_view kBodyCellsFragment;  // body_cells.frag.glsl
extern const std::string_view kBodyLabelsFragment; // body_labels.frag.glsl
extern const std::string_view kBodySpringFragment; // body_spring.frag.glsl
extern const std::string_view kBodySpreadFragment; // body_spread.frag.glsl
extern const std::string_view kFlowGradientFragment; // flow_gradient.frag.glsl
extern const std::string_view kInertiaSpreadFragment; // inertia_spread.frag.glsl
extern const std::string_view kStabiliseFragment;  // stabilise.frag.glsl
extern const std::string_view kRevealFragment;     // reveal.frag.glsl
extern const std::string_view kBlitFragment;       // blit.frag.glsl
extern const std::string_view kProbeCopyFragment;  // probe_copy.frag.glsl (test builds)

// Debris (debris/)
extern const std::string_view kDebrisSimulationFragment; // simulation.frag.glsl
extern const std::string_view kDebrisAtlasFragment;      // atlas.frag.glsl
extern const std::string_view kDebrisRenderFragment;     // render.frag.glsl
extern const std::string_view kDebrisPiecesFragment;     // pieces.frag.glsl
extern const std::string_view kDebrisBinsFragment;       // bins.frag.glsl
extern const std::string_view kDebrisTilesVertex;        // tiles.vert.glsl
extern const std::string_view kDebrisEmptyTilesFragment; // empty_tiles.frag.glsl
extern const std::string_view kDebrisInputMix;           // input_mix.glsl, in both composite programs

// Effects
extern const std::string_view kPapertwineFragment; // effects/papertwine/papertwine.frag.glsl

// Person matte (matte/glsl/): the network's passes, each compiled after tensor.glsl
extern const std::string_view kMatteTensor;                 // tensor.glsl: version, tensor layout, weights
extern const std::string_view kMatteInputFragment;          // input.frag.glsl
extern const std::string_view kMatteConvFragment;           // conv.frag.glsl
extern const std::string_view kMatteChannelwiseFragment;    // channelwise.frag.glsl
extern const std::string_view kMatteTransposedConvFragment; // transposed_conv.frag.glsl
extern const std::string_view kMatteSqueezeFragment;        // squeeze.frag.glsl
extern const std::string_view kMatteElementwiseFragment;    // elementwise.frag.glsl
extern const std::string_view kMatteRowMeansFragment;       // row_means.frag.glsl
extern const std::string_view kMattePicture;                // picture.glsl: the picture at the input's size

// Person matte, per instance (matte/glsl/, see MatteRefinement.h): constants, then these
extern const std::string_view kMatteMotionFragment;            // motion.frag.glsl, after picture.glsl
extern const std::string_view kMatteSteadyFragment;            // steady.frag.glsl, after picture.glsl and guide_window.glsl
extern const std::string_view kMatteGuideWindow;               // guide_window.glsl
extern const std::string_view kMatteGuideCoefficientsFragment; // guide_coefficients.frag.glsl, after guide_window.glsl
extern const std::string_view kMatteGuideMeanFragment;         // guide_mean.frag.glsl, after guide_window.glsl

// Person matte, the frame and its tiles merged (matte/glsl/, see MatteTiles.h): constants, then these
extern const std::string_view kMatteTileSharesFragment;  // tile_shares.frag.glsl
extern const std::string_view kMatteTileMergeFragment;   // tile_merge.frag.glsl
extern const std::string_view kMatteCropOccupancyFragment;  // crop_occupancy.frag.glsl
extern const std::string_view kMatteCropPlaceFragment;      // crop_place.frag.glsl

}  // namespace fx::glsl
