// The numeric utility layer: a small library of its own beside the
// compensation code, offering the two routines the library relies on.
//
// Neither routine keeps a pointer to its arguments, throws, or allocates for
// the sizes the library passes (the robust fit works on the stack up to
// 1024 points).
#ifndef TRACKERCOMP_UTILITY_ZORVIN_UTILITY_H
#define TRACKERCOMP_UTILITY_ZORVIN_UTILITY_H

// Writes the n by n identity matrix into m (n * n doubles, row after row).
// Nothing is written when m is null or n < 1.
void EyeMatrix(double* m, int n);

// Robust straight-line fit y = coefficients[0] + coefficients[1] * x through
// `count` points given as consecutive (x, y) pairs in `points`.
//
// The rule:
//  1. Least squares through all points (centred sums: b = Sxy / Sxx,
//     a = mean(y) - b * mean(x)).
//  2. Residuals r = y - (a + b x) of the points still in the fit, and their
//     standard deviation sigma = sqrt(sum r^2 / k) over those k points.
//  3. Every point with |r| > 3 sigma is dropped, for good; if any was dropped
//     the line is refitted through the rest and step 2 repeats, until a pass
//     drops none. A pass that would leave fewer than two points, or only
//     points with one x, drops nothing: the line of the previous pass stands.
//
// Only degree 1 is offered. Returns 1 with the two coefficients written
// (constant term first). Returns 0 with `coefficients` untouched when
// degree is not 1, a pointer is null, there are fewer than two points, all
// x are equal, or the line is not finite (for example a NaN among the
// points). `points` is read only; `flag` is neither read nor written (it is
// kept for the callers' signature).
int JPolyfitRemoverOutlier(int count, double* points, int degree, double* coefficients, bool& flag);

#endif
