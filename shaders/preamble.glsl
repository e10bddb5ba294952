// Framework globals, declared ahead of the library and the effect so both can use them.
vec2 fxUV;                      // host coordinate as the effect sees it (moved by the body's lag)
vec2 fxUV0;                     // host coordinate as rasterised, for overlays fixed to the screen
uniform sampler2D revealField;  // full-resolution motion history, r channel
uniform sampler2D inertiaField; // spring displacement low-passed once per frame, rg channels
uniform float fxInertiaPre;     // 1 when inertiaField holds this frame's low-pass, else 0
uniform sampler2D personMatte;  // "Mask_Source" "Person Matte": its model, read through personMatteAt
uniform sampler2D fxHostInput;  // the host's input before stabilisation, for the effect's final mix
uniform float fxMixLater;       // below full scale the final mix is left for the viewport's size: 0 not,
                                // 1 to the output blit (straight colour kept), 2 to the debris composite
vec4 fxEffectStraight;           // the effect's finished picture, straight colour and alpha (fxEffectResult); alpha < 0: not given
