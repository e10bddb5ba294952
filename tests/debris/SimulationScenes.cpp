/*
 * Builds small synthetic images that steer a simulation step into chosen branches, such as births
 * on an outline, drips, body hits or no births at all. Each scene function fills canvas, physics,
 * mask and motion through imageOf, which rounds them to their texture formats.
 * SimulationScene::inputs then offers these images, with a material and a seed, to the CPU and GPU
 * steps alike, and placePiece sets up single pieces in the starting state.
 */
#include "SimulationScenes.h"

#include "SimulationHarness.h"

#include <algorithm>

namespace debris_test {

// Calls f at texel centres, so a width of 4 samples u at 0.125, 0.375, 0.625 and 0.875.
TexelImage imageOf(int width, int height, unsigned format, const std::function<Rgba(float u, float v)>& f) {
    TexelImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.set(x, y, f((x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height)));
    return storedAs(image, format);
}

// The result points into this scene's images, so the scene must outlive it; calling this on a
// temporary leaves dangling pointers. Fields not set here, such as dt and amount, keep their
// defaults.
SimulationInputs SimulationScene::inputs(const MaterialRow& material, float seed) const {
    SimulationInputs in;
    in.canvas = &canvas;
    in.physics = &physics;
    in.mask = &mask;
    in.motion = &motion;
    in.material = material;
    in.collide = material.mCollide;
    in.seed = seed;
    in.aspect = kAspect;
    return in;
}

namespace {

TexelImage opaqueCanvas() {
    return imageOf(kCanvasWidth, kCanvasHeight, kCanvasFormat, [](float, float) { return Rgba{0.5f, 0.4f, 0.3f, 1.0f}; });
}

TexelImage constantField(const Rgba& value) {
    return imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [&](float, float) { return value; });
}

}  // namespace

// Blur falls evenly with u, so outward is +x and the edge test admits u from 0.175 to 0.825. The
// canvas turns transparent at 0.75 and motion equals v, so candidates can also fail on alpha or,
// below 0.3, on motion.
SimulationScene movingOutlineScene() {
    SimulationScene s;
    s.canvas = imageOf(kCanvasWidth, kCanvasHeight, kCanvasFormat, [](float u, float) {
        return u < 0.75f ? Rgba{0.6f, 0.3f, 0.2f, 1.0f} : Rgba{0, 0, 0, 0};
    });
    s.physics = constantField({0.12f, 0.04f, 0, 0});
    s.mask = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float u, float) {
        return Rgba{u < 0.5f ? 1.0f : 0.0f, 1.0f - u, 1.0f - u, 0.5f};
    });
    s.motion = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float, float v) { return Rgba{v, 0, 0, 0}; });
    return s;
}

SimulationScene narrowOutlineScene() {
    SimulationScene s = movingOutlineScene();
    s.mask = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float u, float) {
        // The steep slope leaves a band of about 0.027 either side of u = 0.5 that passes the edge
        // test, so many of a piece's candidates miss.
        const float blur = std::clamp(0.5f - (u - 0.5f) * 12.0f, 0.0f, 1.0f);
        return Rgba{u < 0.5f ? 1.0f : 0.0f, blur, blur, 0.5f};
    });
    s.motion = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float, float) { return Rgba{1, 0, 0, 0}; });
    return s;
}

// The body fills v above 0.6 and does not move, so its outline faces straight down and births can
// come just from drips, which need a material with positive mDrip.
SimulationScene stillCeilingScene() {
    SimulationScene s;
    s.canvas = opaqueCanvas();
    s.physics = constantField({0, 0, 0, 0});
    s.mask = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float, float v) {
        const float blur = 0.5f + (v - 0.6f) * 1.5f;
        return Rgba{v > 0.6f ? 1.0f : 0.0f, blur, blur, 0.5f};
    });
    s.motion = constantField({1, 0, 0, 0});
    return s;
}

// Blur 0 fails the edge test everywhere and mask 0 never counts as inside, which leaves free
// motion, floor and walls.
SimulationScene emptyScene() {
    SimulationScene s;
    s.canvas = opaqueCanvas();
    s.physics = constantField({0, 0, 0, 0});
    s.mask = constantField({0, 0, 0, 0});
    s.motion = constantField({0, 0, 0, 0});
    return s;
}

// The body lies left of u = 0.5 with its normal along +x and moves upwards at 0.05 × 1.6 = 0.08. A
// small blur of 0.9 inside gives a push of 0.016, and zero motion blocks births while useMotion is
// on.
SimulationScene bodyWallScene() {
    SimulationScene s;
    s.canvas = opaqueCanvas();
    s.physics = constantField({0.0f, 0.05f, 0, 0});
    s.mask = imageOf(kFieldWidth, kFieldHeight, kFieldFormat, [](float u, float) {
        const float blur = 0.5f - (u - 0.5f) * 1.2f;
        return Rgba{u < 0.5f ? 1.0f : 0.0f, u < 0.5f ? 0.9f : 0.1f, blur, 0.5f};
    });
    s.motion = constantField({0, 0, 0, 0});
    return s;
}

// Every position passes all candidate tests at an aspect of 16/9, so a successful spawn attempt
// takes candidate 0. The flat blur gives no outward push, and mask 0 rules out body hits.
SimulationScene everywhereScene() {
    SimulationScene s;
    s.canvas = opaqueCanvas();
    s.physics = constantField({0.2f, 0.0f, 0, 0});
    s.mask = constantField({0, 0.5f, 0.5f, 0.5f});
    s.motion = constantField({1, 0, 0, 0});
    return s;
}

void placePiece(DebrisState* state, const PieceSetup& p) {
    state->set(kS0, p.index, {p.x, p.y, p.vx, p.vy});
    state->set(kS1, p.index, {p.life, p.grav, p.ang, p.spin});
    state->set(kS2, p.index, {p.size, p.sd, 0.0f, p.lifeS});
    state->set(kS3, p.index, {p.z, p.vz, p.tilt, p.tspd});
}

}  // namespace debris_test
