/*
 * Works out on the CPU one step of the velocity and physics fields, together with a tolerance for
 * each channel. physicsStep drives it: it first solves the spring on a coarse grid, then for each
 * texel blends neighbouring velocity with optical flow and samples that grid. The velocity field
 * holds picture velocity and a copy of two mask channels, the physics field body velocity and
 * displacement. Last step's fields are read in this same layout, so the channel order must agree
 * on both sides. Inputs are only read and no state is kept between calls.
 */
#include "tests/host/PhysicsFieldReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace physref {

using maskref::halfFloatStep;
using maskref::Rgba;
using maskref::smoothstep;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStiffness = 101.0;
const double kDamping = 2.0 * 0.35 * std::sqrt(kStiffness);
constexpr double kGoldenAngle = 2.39996;
constexpr int kDiscSamples = 32;
constexpr double kDiscRadius = 20.0;  // field texels

// opticalFlow blends last step's copy of these two channels with the same 0.75 and 0.25. The
// weights must agree, or a still picture would seem to change over time.
double signal(const Rgba& maskTexel)
{
    return 0.75 * maskTexel[1] + 0.25 * maskTexel[3];
}

double mix(double a, double b, double t)
{
    return a * (1.0 - t) + b * t;
}

struct Flow {
    double x = 0, y = 0;
    double confidence = 0;  // w, before the warm-up
};

// Lucas-Kanade over a 5 × 5 window 1.5 texels apart.
Flow opticalFlow(const PhysicsInputs& in, double u, double v)
{
    const double ex = 1.0 / in.mask.width;
    const double ey = 1.0 / in.mask.height;
    auto sig = [&](double pu, double pv) { return signal(in.mask.sampleLinear(pu, pv)); };
    double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            // Offsets are in texels and scaled by the texel size, so the window spans the same
            // number of texels in both directions.
            const double qu = u + i * ex * 1.5;
            const double qv = v + j * ey * 1.5;
            // Dividing by the distance in u rather than in texels makes the flow come out in field
            // widths, and in field heights for y, per unit of dt.
            const double gx = (sig(qu + ex, qv) - sig(qu - ex, qv)) / (2.0 * ex);
            const double gy = (sig(qu, qv + ey) - sig(qu, qv - ey)) / (2.0 * ey);
            const Rgba last = in.velocity.sampleLinear(qu, qv);
            // The time step divides here, so it must not be 0.
            const double t = (sig(qu, qv) - (0.75 * last[2] + 0.25 * last[3])) / in.dt;
            const double w = std::exp(-(i * i + j * j) * 0.25);
            sxx += gx * gx * w;
            sxy += gx * gy * w;
            syy += gy * gy * w;
            sxt += gx * t * w;
            syt += gy * t * w;
        }
    const double trace = sxx + syy;
    // Along a straight edge the gradients point one way and the plain determinant is 0. With sxx =
    // 100 and the other sums 0, lambda is 2.001 and det about 204, so the flow stays finite and
    // falls about 2 % short. With no gradient at all det is 0.001², which is just the floor used
    // below.
    const double lambda = 0.02 * trace + 0.001;
    const double det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    Flow flow;
    flow.x = std::clamp(-((syy + lambda) * sxt - sxy * syt) / std::max(det, 0.000001), -4.0, 4.0);
    flow.y = std::clamp(-((sxx + lambda) * syt - sxy * sxt) / std::max(det, 0.000001), -4.0, 4.0);
    // Keying and sensor noise are not motion.
    const double noiseGate = smoothstep(0.03, 0.09, std::hypot(flow.x, flow.y));
    flow.x *= noiseGate;
    flow.y *= noiseGate;
    // Confidence depends on the gradients and not on the gate. A textured area that stands still
    // therefore reports zero flow with high confidence, which pulls the body velocity towards
    // rest.
    flow.confidence = smoothstep(20.0, 200.0, trace);
    return flow;
}

struct Neighbours {
    double x = 0, y = 0;
};

// Body velocity of the ring 2.5 texels around, samples inside the body weighing more.
Neighbours neighbourVelocity(const PhysicsInputs& in, double u, double v)
{
    const double ex = 1.0 / in.mask.width;
    const double ey = 1.0 / in.mask.height;
    Neighbours n;
    double weights = 0;
    for (int k = 0; k < 8; ++k) {
        const double angle = 2.0 * kPi * k / 8.0;
        const double qu = u + std::cos(angle) * ex * 2.5;
        const double qv = v + std::sin(angle) * ey * 2.5;
        // The 0.3 lets empty space contribute too and keeps the sum of weights above 0 where the
        // mask is empty.
        const double w = 0.3 + in.mask.sampleLinear(qu, qv)[1];
        const Rgba velocity = in.physics.sampleLinear(qu, qv);
        n.x += velocity[0] * w;
        n.y += velocity[1] * w;
        weights += w;
    }
    n.x /= weights;
    n.y /= weights;
    return n;
}

// Last step's body, over a disc of kDiscRadius texels: 32 samples on a golden-angle spiral of
// even density, each weighted by 0.02 + the soft mask there.
struct DiscMeans {
    double bodyVelocity[2] = {0, 0};
    double displacement[2] = {0, 0};
    double pictureVelocity[2] = {0, 0};
};

DiscMeans discMeans(const PhysicsInputs& in, double u, double v)
{
    const double ex = 1.0 / in.mask.width;
    const double ey = 1.0 / in.mask.height;
    DiscMeans means;
    double weights = 0;
    for (int k = 0; k < kDiscSamples; ++k) {
        const double angle = kGoldenAngle * k;
        // The square root gives each sample an equal share of the disc's area: the radii run from
        // 2.5 texels at k = 0 to about 19.8 at k = 31.
        const double radius = kDiscRadius * std::sqrt((k + 0.5) / kDiscSamples);
        const double qu = u + std::cos(angle) * radius * ex;
        const double qv = v + std::sin(angle) * radius * ey;
        // A sample with a full mask counts 51 times as much as an empty one (1.02 against 0.02).
        // Where the disc meets no body the result is a plain mean instead of a division by 0.
        const double w = 0.02 + in.mask.sampleLinear(qu, qv)[1];
        const Rgba physics = in.physics.sampleLinear(qu, qv);
        const Rgba velocity = in.velocity.sampleLinear(qu, qv);
        for (int c = 0; c < 2; ++c) {
            means.bodyVelocity[c] += physics[c] * w;
            means.displacement[c] += physics[2 + c] * w;
            means.pictureVelocity[c] += velocity[c] * w;
        }
        weights += w;
    }
    for (int c = 0; c < 2; ++c) {
        means.bodyVelocity[c] /= weights;
        means.displacement[c] /= weights;
        means.pictureVelocity[c] /= weights;
    }
    return means;
}

// The spring of the body around (u, v): picture velocity and displacement after this step.
std::array<double, 4> springStep(const PhysicsInputs& in, double u, double v)
{
    const DiscMeans disc = discMeans(in, u, v);
    std::array<double, 4> spring{};
    for (int c = 0; c < 2; ++c) {
        // The anchor is what the spring hangs on; it moves at three times the body's velocity,
        // scaled by "Inertia".
        const double anchor = disc.bodyVelocity[c] * 3.0 * in.inertia;
        const double pictureVelocity =
            disc.pictureVelocity[c] + (-kStiffness * disc.displacement[c] - kDamping * (disc.pictureVelocity[c] - anchor)) * in.dt;
        spring[c] = pictureVelocity;
        // The displacement uses the velocity just computed, not the old one. From rest, with an
        // anchor of 0.6 and dt 0.02, the velocity becomes about 0.084 and the displacement about
        // -0.0103 before the clamp: the picture lags behind the body.
        spring[2 + c] =
            std::clamp(disc.displacement[c] + (pictureVelocity - anchor) * in.dt, -kMaxDisplacement, kMaxDisplacement);
    }
    return spring;
}

// The spring worked out at the texel centres of a grid kSpringCoarseness times coarser than the
// field (sides rounded up): (picture velocity, displacement).
Field springGrid(const PhysicsInputs& in)
{
    const int width = (in.mask.width + kSpringCoarseness - 1) / kSpringCoarseness;
    const int height = (in.mask.height + kSpringCoarseness - 1) / kSpringCoarseness;
    Field grid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by the grid's own size spreads its texel centres over the whole field,
            // while springStep still samples the inputs at full resolution.
            const std::array<double, 4> spring = springStep(in, (x + 0.5) / width, (y + 0.5) / height);
            grid.at(x, y) = {spring[0], spring[1], spring[2], spring[3]};
        }
    return grid;
}

}  // namespace

// Bounds how far a GPU's linear filtering may stray from the exact blend: filtering hardware
// commonly keeps 8 fractional bits of weight, so the error scales with the spread of the four
// texels involved.
double interpolationMargin(const Field& grid, double u, double v, int c)
{
    // Texel centres lie at halves, hence the 0.5. Near the left edge the result is negative, and
    // floor gives -1 where a bare cast would give 0; clampedAt then deals with the outside index.
    const int x0 = static_cast<int>(std::floor(u * grid.width - 0.5));
    const int y0 = static_cast<int>(std::floor(v * grid.height - 0.5));
    double low = grid.clampedAt(x0, y0)[c], high = low;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        low = std::min(low, grid.clampedAt(x0 + dx, y0 + dy)[c]);
        high = std::max(high, grid.clampedAt(x0 + dx, y0 + dy)[c]);
    }
    return (high - low) / 256.0;
}

PhysicsStep physicsStep(const PhysicsInputs& in)
{
    const int width = in.mask.width;
    const int height = in.mask.height;
    PhysicsStep out{{Field(width, height), Field(width, height)}, {Field(width, height), Field(width, height)}};
    const double warm = in.warm ? 1.0 : 0.0;
    // Without inertia the 1 × 1 field is a placeholder that is not sampled, because the loop below
    // tests the same condition.
    const Field springs = in.inertia > 0.0 ? springGrid(in) : Field(1, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            const Rgba& F = in.mask.at(x, y);
            const Rgba& P = in.physics.at(x, y);

            const Flow flow = opticalFlow(in, u, v);
            const double w = flow.confidence * warm;
            const Neighbours nbr = neighbourVelocity(in, u, v);
            // The body keeps its velocity longer than empty space does.
            const double keep = std::exp(-in.dt * mix(4.0, 1.5, smoothstep(0.3, 0.7, F[1])));
            // Neighbours give 65 % and the texel itself 35 %, then the flow takes up to 60 %. With
            // neighbours at 0.2, own velocity 0.4, keep 0.97, flow 0.5 and full confidence: 0.27,
            // then 0.262, then about 0.405.
            const double velocity[2] = {mix(mix(nbr.x, P[0], 0.35) * keep, flow.x, w * 0.6) * warm,
                                        mix(mix(nbr.y, P[1], 0.35) * keep, flow.y, w * 0.6) * warm};

            // One spring per body, from the coarse grid; with "Inertia" 0 it rests at zero.
            Rgba spring{0, 0, 0, 0};
            Rgba springMargin{0, 0, 0, 0};
            if (in.inertia > 0.0) {
                spring = springs.sampleLinear(u, v);
                for (int c = 0; c < 4; ++c)
                    springMargin[c] = interpolationMargin(springs, u, v, c);
            }
            const double pictureVelocity[2] = {spring[0], spring[1]};
            const double displacement[2] = {spring[2], spring[3]};

            // The mask copies are not multiplied by warm. A cold step thus stores no motion but
            // still leaves the next one a real mask to difference against.
            out.velocity.value.at(x, y) = {pictureVelocity[0] * warm, pictureVelocity[1] * warm, F[1], F[3]};
            // The copy of the mask is taken at the GPU's interpolated texel centre and may land
            // on the neighbouring half float.
            out.velocity.margin.at(x, y) = {halfFloatStep(pictureVelocity[0] * warm) + springMargin[0] * warm,
                                            halfFloatStep(pictureVelocity[1] * warm) + springMargin[1] * warm,
                                            halfFloatStep(F[1]), halfFloatStep(F[3])};
            out.physics.value.at(x, y) = {velocity[0], velocity[1], displacement[0] * warm, displacement[1] * warm};
            // Body velocity does not come from the coarse grid, so its margin is the half-float
            // step alone; displacement adds the interpolation margin.
            out.physics.margin.at(x, y) = {halfFloatStep(velocity[0]), halfFloatStep(velocity[1]),
                                           halfFloatStep(displacement[0] * warm) + springMargin[2] * warm,
                                           halfFloatStep(displacement[1] * warm) + springMargin[3] * warm};
        }
    return out;
}

}  // namespace physref
