# The person matte: the network's GL passes. The network itself (weights, layers) is the
# generated qp_matte_network (cmake/PersonMatteModel.cmake).
set(QP_MATTE_SOURCES
  matte/WeightPacking.cpp
  matte/WeightBuffer.cpp
  matte/TensorTarget.cpp
  matte/PersonMatteGL.cpp
  matte/SharedPersonMatte.cpp
  matte/MatteProgram.cpp
  matte/MatteRefinement.cpp
  matte/MatteTiles.cpp
  matte/CropPlacement.cpp
)
set(QP_MATTE_EMBEDDED_TEXTS
  kMatteTensor                  matte/glsl/tensor.glsl
  kMatteInputFragment           matte/glsl/input.frag.glsl
  kMatteConvFragment            matte/glsl/conv.frag.glsl
  kMatteChannelwiseFragment     matte/glsl/channelwise.frag.glsl
  kMatteTransposedConvFragment  matte/glsl/transposed_conv.frag.glsl
  kMatteSqueezeFragment         matte/glsl/squeeze.frag.glsl
  kMatteElementwiseFragment     matte/glsl/elementwise.frag.glsl
  kMatteRowMeansFragment        matte/glsl/row_means.frag.glsl
  kMattePicture                 matte/glsl/picture.glsl
  kMatteMotionFragment          matte/glsl/motion.frag.glsl
  kMatteSteadyFragment          matte/glsl/steady.frag.glsl
  kMatteGuideWindow             matte/glsl/guide_window.glsl
  kMatteGuideCoefficientsFragment matte/glsl/guide_coefficients.frag.glsl
  kMatteGuideMeanFragment       matte/glsl/guide_mean.frag.glsl
  kMatteTileSharesFragment      matte/glsl/tile_shares.frag.glsl
  kMatteTileMergeFragment       matte/glsl/tile_merge.frag.glsl
  kMatteCropOccupancyFragment   matte/glsl/crop_occupancy.frag.glsl
  kMatteCropPlaceFragment       matte/glsl/crop_place.frag.glsl
)
list(APPEND QP_EMBEDDED_TEXTS ${QP_MATTE_EMBEDDED_TEXTS})
