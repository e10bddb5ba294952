#include "tests/host/PhysicsFieldReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace physref {

using maskref::halfFloatStep;
using maskref::Rgba;
using maskref::smoothstep;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStiffness = 101.0;
const double kDamping = 2.0 * 0.35 * std::sqrt(kStiffness);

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

// The bodies on a grid of cells kSpringCoarseness texels on a side (sides rounded up): a cell
// is body where a sixteenth of its texels' soft mask is there, and cells that touch sideways or
// up and down are one body. Each body's spring is stepped once from its mask-weighted means of
// last step's body velocity, displacement and picture velocity, then every cell takes the
// spring of the nearest body cell within kSpreadReach cells, fading between kFullUntil and
// kGoneAt cells from it.
constexpr int kSpreadReach = 2;
constexpr double kFullUntil = 1.0;
constexpr double kGoneAt = 2.0;

struct Cell {
    double mass = 0;
    double velocity[2] = {0, 0};
    double displacement[2] = {0, 0};
    double pictureVelocity[2] = {0, 0};
    bool body = false;
};

// A cell's sums are taken over blocks of 2 × 2 texels, each read as the filtered value at the
// block's shared corner (the mean of its four texels, clamped at the field's edge).
std::vector<Cell> bodyCells(const PhysicsInputs& in, int width, int height)
{
    std::vector<Cell> cells(size_t(width) * size_t(height));
    for (int cy = 0; cy < height; ++cy)
        for (int cx = 0; cx < width; ++cx) {
            Cell& cell = cells[size_t(cy) * size_t(width) + size_t(cx)];
            int texels = 0;
            for (int y = cy * kSpringCoarseness; y < std::min(in.mask.height, (cy + 1) * kSpringCoarseness); y += 2)
                for (int x = cx * kSpringCoarseness; x < std::min(in.mask.width, (cx + 1) * kSpringCoarseness); x += 2) {
                    const double u = (x + 1.0) / in.mask.width, v = (y + 1.0) / in.mask.height;
                    const double g = in.mask.sampleLinear(u, v)[1];
                    const Rgba physics = in.physics.sampleLinear(u, v);
                    const Rgba velocity = in.velocity.sampleLinear(u, v);
                    cell.mass += 4.0 * g;
                    for (int c = 0; c < 2; ++c) {
                        cell.velocity[c] += 4.0 * g * physics[c];
                        cell.displacement[c] += 4.0 * g * physics[2 + c];
                        cell.pictureVelocity[c] += 4.0 * g * velocity[c];
                    }
                    texels += 4;
                }
            // A sixteenth of the cell: a quarter of 8 × 8 texels.
            cell.body = cell.mass > 0.0625 * std::max(texels, 1);
        }
    return cells;
}

// Each body cell named by the smallest index among the cells of its body, -1 elsewhere.
std::vector<int> bodyNames(const std::vector<Cell>& cells, int width, int height)
{
    std::vector<int> names(cells.size(), -1);
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].body && names[i] < 0) {
            std::vector<size_t> open{i};
            names[i] = int(i);
            while (!open.empty()) {
                const size_t at = open.back();
                open.pop_back();
                const int x = int(at % size_t(width)), y = int(at / size_t(width));
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    if (cells[n].body && names[n] < 0) {
                        names[n] = int(i);
                        open.push_back(n);
                    }
                }
            }
        }
    return names;
}

// One step of a body's spring from its means: (picture velocity, displacement). The picture is
// moved by the displacement × "Inertia", which must not carry any of the body's cells past the
// field's edge, unless the body reaches across the field from one edge to the other.
std::array<double, 4> springStep(const PhysicsInputs& in, const std::vector<Cell>& cells, const std::vector<int>& names,
                                 int width, int body)
{
    Cell sum;
    int lowest[2] = {width, int(cells.size())}, highest[2] = {-1, -1};
    for (size_t i = 0; i < cells.size(); ++i)
        if (names[i] == body) {
            const int at[2] = {int(i) % width, int(i) / width};
            for (int c = 0; c < 2; ++c) {
                lowest[c] = std::min(lowest[c], at[c]);
                highest[c] = std::max(highest[c], at[c]);
            }
            sum.mass += cells[i].mass;
            for (int c = 0; c < 2; ++c) {
                sum.velocity[c] += cells[i].velocity[c];
                sum.displacement[c] += cells[i].displacement[c];
                sum.pictureVelocity[c] += cells[i].pictureVelocity[c];
            }
        }
    const double mass = std::max(sum.mass, 1e-6);
    std::array<double, 4> spring{};
    for (int c = 0; c < 2; ++c) {
        const double anchor = sum.velocity[c] / mass * 3.0 * in.inertia;
        const double displacement = sum.displacement[c] / mass;
        const double pictureVelocity = sum.pictureVelocity[c] / mass;
        const double next =
            pictureVelocity + (-kStiffness * displacement - kDamping * (pictureVelocity - anchor)) * in.dt;
        const int fieldTexels = c == 0 ? in.mask.width : in.mask.height;
        const int texelsBelow = lowest[c] * kSpringCoarseness;
        const int texelsAbove = std::max(0, fieldTexels - (highest[c] + 1) * kSpringCoarseness);
        const bool across = texelsBelow + texelsAbove == 0;
        const double roomBelow = double(texelsBelow) / fieldTexels, roomAbove = double(texelsAbove) / fieldTexels;
        const double least = across ? -kMaxDisplacement : std::max(-kMaxDisplacement, -roomBelow / in.inertia);
        const double most = across ? kMaxDisplacement : std::min(kMaxDisplacement, roomAbove / in.inertia);
        spring[c] = next;
        spring[2 + c] = std::clamp(displacement + (next - anchor) * in.dt, least, most);
    }
    return spring;
}

}  // namespace

Field springGrid(const PhysicsInputs& in)
{
    const int width = (in.mask.width + kSpringCoarseness - 1) / kSpringCoarseness;
    const int height = (in.mask.height + kSpringCoarseness - 1) / kSpringCoarseness;
    const std::vector<Cell> cells = bodyCells(in, width, height);
    const std::vector<int> names = bodyNames(cells, width, height);
    std::vector<std::array<double, 4>> springs(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        if (names[i] == int(i))
            springs[i] = springStep(in, cells, names, width, int(i));
    Field grid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double nearest = 1e9;
            int body = -1;
            for (int j = -kSpreadReach; j <= kSpreadReach; ++j)
                for (int i = -kSpreadReach; i <= kSpreadReach; ++i) {
                    const int cx = x + i, cy = y + j;
                    if (cx < 0 || cy < 0 || cx >= width || cy >= height)
                        continue;
                    const int name = names[size_t(cy) * size_t(width) + size_t(cx)];
                    const double d = std::hypot(double(i), double(j));
                    if (name >= 0 && d < nearest) {
                        nearest = d;
                        body = name;
                    }
                }
            if (body < 0)
                continue;
            const double weight = 1.0 - smoothstep(kFullUntil, kGoneAt, nearest);
            const std::array<double, 4>& spring = springs[size_t(body)];
            grid.at(x, y) = {spring[0] * weight, spring[1] * weight, spring[2] * weight, spring[3] * weight};
        }
    return grid;
}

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
