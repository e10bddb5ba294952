# GLSL texts of the plugin (framework, debris, effects), embedded at build time.
set(QP_EMBEDDED_TEXTS
  kEffectVertex          host/ffgl/glsl/effect.vert.glsl
  kEffectHeader          host/ffgl/glsl/effect_header.glsl
  kPassVertex            shaders/pass.vert.glsl
  kPassCopiesVertex      shaders/pass_copies.vert.glsl
  kPreamble              shaders/preamble.glsl
  kMathWrappers          shaders/math_wrappers.glsl
  kCommonLibrary         shaders/common.glsl
  kMainWrapper           shaders/main_wrapper.glsl
  kMaskFragment          shaders/mask.frag.glsl
  kPersonMatteRead       shaders/person_matte.glsl
  kBlurFragment          shaders/blur.frag.glsl
  kMaskSmoothFragment    shaders/mask_smooth.frag.glsl
  kMotionFragment        shaders/motion.frag.glsl
  kPhysicsFragment       shaders/physics.frag.glsl
  kBodyCellsFragment     shaders/body_cells.frag.glsl
  kBodyLabelsFragment    shaders/body_labels.frag.glsl
  kBodySpringFragment    shaders/body_spring.frag.glsl
  kBodySpreadFragment    shaders/body_spread.frag.glsl
  kFlowGradientFragment  shaders/flow_gradient.frag.glsl
  kInertiaSpreadFragment shaders/inertia_spread.frag.glsl
  kStabiliseFragment     shaders/stabilise.frag.glsl
  kRevealFragment        shaders/reveal.frag.glsl
  kBlitFragment          shaders/blit.frag.glsl
  kProbeCopyFragment     shaders/probe_copy.frag.glsl
  kDebrisSimulationFragment debris/simulation.frag.glsl
  kDebrisAtlasFragment   debris/atlas.frag.glsl
  kDebrisRenderFragment  debris/render.frag.glsl
  kDebrisPiecesFragment  debris/pieces.frag.glsl
  kDebrisBinsFragment    debris/bins.frag.glsl
  kDebrisTilesVertex     debris/tiles.vert.glsl
  kDebrisEmptyTilesFragment debris/empty_tiles.frag.glsl
  kDebrisInputMix        debris/input_mix.glsl
  kPapertwineFragment    effects/papertwine/papertwine.frag.glsl
)
