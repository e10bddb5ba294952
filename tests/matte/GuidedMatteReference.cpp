/*
 * Evaluates the guided filter by brute force in double precision. guidedMatteModel fits a model to
 * every window before averaging any, because a texel's mean needs the models on all sides of it;
 * matteAt then samples the averaged models and applies them to a colour.
 */
#include "GuidedMatteReference.h"

#include <algorithm>
#include <cmath>

namespace qp::test {
namespace {

using Model = std::array<double, 4>;

// The least-squares model of one window.
Model windowModel(
    const ReferenceTensor& guide, const ReferenceTensor& matte, int cx, int cy, int radius, double epsilon)
{
    double n = 0, p = 0;
    std::array<double, 3> mean{}, ip{};
    std::array<std::array<double, 3>, 3> second{};
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // Clamping repeats edge texels instead of shrinking the window: with radius 1 at a
            // corner there are still nine samples, four of them the corner itself. The guide's
            // size bounds both tensors, so the matte must match it.
            const int x = std::clamp(cx + dx, 0, guide.width - 1), y = std::clamp(cy + dy, 0, guide.height - 1);
            const double m = matte.at(y, x, 0);
            double colour[3];
            for (int c = 0; c < 3; ++c)
                colour[c] = guide.at(y, x, c);
            n += 1;
            p += m;
            for (int i = 0; i < 3; ++i) {
                mean[i] += colour[i];
                ip[i] += colour[i] * m;
                for (int j = 0; j < 3; ++j)
                    second[i][j] += colour[i] * colour[j];
            }
        }
    p /= n;
    double cov[3][3], rhs[3];
    for (int i = 0; i < 3; ++i) {
        mean[i] /= n;
    }
    // A separate loop, since the covariance of i and j needs both means already divided, including
    // those with j above i.
    for (int i = 0; i < 3; ++i) {
        rhs[i] = ip[i] / n - mean[i] * p;
        // In a window of one flat colour the covariance is zero and only epsilon keeps the
        // determinant from being zero; the weights then come out as 0 and the offset as the
        // matte's mean.
        for (int j = 0; j < 3; ++j)
            cov[i][j] = second[i][j] / n - mean[i] * mean[j] + (i == j ? epsilon : 0.0);
    }
    // Cramer's rule on the 3 × 3 system cov · A = rhs.
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(cov);
    Model model{};
    for (int k = 0; k < 3; ++k) {
        double replaced[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                replaced[i][j] = j == k ? rhs[i] : cov[i][j];
        model[k] = det(replaced) / d;
    }
    model[3] = p - (model[0] * mean[0] + model[1] * mean[1] + model[2] * mean[2]);
    return model;
}

}  // namespace

GuidedMatteModel guidedMatteModel(
    const ReferenceTensor& guide, const ReferenceTensor& matte, int radius, double epsilon)
{
    const int w = guide.width, h = guide.height;
    std::vector<Model> windows(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            windows[static_cast<size_t>(y) * w + x] = windowModel(guide, matte, x, y, radius, epsilon);
    GuidedMatteModel result{w, h, std::vector<Model>(windows.size())};
    const double count = double(2 * radius + 1) * (2 * radius + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Model sum{};
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const Model& m = windows[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w
                        + static_cast<size_t>(std::clamp(x + dx, 0, w - 1))];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += m[c];
                }
            for (int c = 0; c < 4; ++c)
                result.texels[static_cast<size_t>(y) * w + x][c] = sum[c] / count;
        }
    return result;
}

double GuidedMatteModel::matteAt(double u, double v, const std::array<double, 3>& rgb) const
{
    // Bilinear with clamp to edge, texel centres at (i + 0.5) / size, row 0 at the top.
    const double x = u * width - 0.5, y = (1.0 - v) * height - 0.5;
    // Floor, not a plain cast, which rounds towards zero: at u = 0, x is -0.5, giving x0 = -1 and
    // fx = 0.5, and both neighbours clamp to column 0.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int tx, int ty) -> const Model& {
        return texels[static_cast<size_t>(std::clamp(ty, 0, height - 1)) * width
            + static_cast<size_t>(std::clamp(tx, 0, width - 1))];
    };
    double model[4];
    // The coefficients are interpolated, not finished matte values, so the result can still follow
    // the colour at this exact point.
    for (int c = 0; c < 4; ++c)
        model[c] = (at(x0, y0)[c] * (1 - fx) + at(x0 + 1, y0)[c] * fx) * (1 - fy)
            + (at(x0, y0 + 1)[c] * (1 - fx) + at(x0 + 1, y0 + 1)[c] * fx) * fy;
    // A linear model can overshoot for colours unlike those it was fitted to, hence the clamp.
    return std::clamp(model[0] * rgb[0] + model[1] * rgb[1] + model[2] * rgb[2] + model[3], 0.0, 1.0);
}

}  // namespace qp::test
