// Comparisons of GPU read-back with CPU reference values, with the tolerance stated per use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace shader_probe {

// |got − want| ≤ absolute + relative × |want|; a NaN on either side never passes.
struct Tolerance {
    double absolute = 0.0;
    double relative = 0.0;
};

inline ::testing::AssertionResult isNear(double got, double want, Tolerance tolerance) {
    const double error = std::abs(got - want);
    if (error <= tolerance.absolute + tolerance.relative * std::abs(want)) return ::testing::AssertionSuccess();
    std::ostringstream message;
    message.precision(9);
    message << "got " << got << ", want " << want << " (error " << error << ", tolerance " << tolerance.absolute
            << " + " << tolerance.relative << " relative)";
    return ::testing::AssertionFailure() << message.str();
}

// Distance of two values in 0..1 measured around the circle, so that 0.9999 and 0.0001 are
// close: a hash is fract(big product), and one ulp more in the product can wrap it.
inline double wrappedDistance(double a, double b) {
    const double d = std::abs(a - b);
    return std::min(d, std::abs(1.0 - d));
}

// Counts values outside a tolerance over a whole frame and reports the worst one; also keeps
// the mean signed error of the values inside it, which shows a bias too small for the
// tolerance (a slightly wrong scale moves every value the same way; rounding does not).
class OutlierCount {
public:
    explicit OutlierCount(double tolerance) : tolerance_(tolerance) {}
    void add(double signedError, const std::string& where) {
        ++total_;
        const double error = std::abs(signedError);
        if (error <= tolerance_) {
            inlierSum_ += signedError;
            ++inliers_;
            return;
        }
        ++outliers_;
        if (!(error <= worst_)) {
            worst_ = error;
            worstAt_ = where;
        }
    }
    // The share of values outside the tolerance is at most maxShare.
    ::testing::AssertionResult atMost(double maxShare) const {
        const double share = total_ ? static_cast<double>(outliers_) / total_ : 1.0;
        if (total_ > 0 && share <= maxShare) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << outliers_ << " of " << total_ << " values off by more than "
                                             << tolerance_ << " (allowed share " << maxShare << "); worst "
                                             << worst_ << " at " << worstAt_;
    }
    ::testing::AssertionResult unbiasedWithin(double maxMeanError) const {
        const double mean = inliers_ ? inlierSum_ / inliers_ : 0.0;
        if (inliers_ > 0 && std::abs(mean) <= maxMeanError) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "mean signed error " << mean << " over " << inliers_
                                             << " values (allowed " << maxMeanError << ")";
    }

private:
    double tolerance_;
    int total_ = 0;
    int outliers_ = 0;
    int inliers_ = 0;
    double inlierSum_ = 0.0;
    double worst_ = 0.0;
    std::string worstAt_;
};

}  // namespace shader_probe
