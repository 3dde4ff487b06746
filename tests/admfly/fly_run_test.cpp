// A synthetic fly calibration driven through the ADM module's members and
// checked against an independent model.
//
// The target rests at stations along the beam and is sampled every 100 ms;
// the ADM reads a fixed zero offset plus a known error curve. The model
// knows, per station, which samples complete a stable point (the eleventh and
// twelfth at rest, and again ten and eleven samples after the hold of 5 s
// ends), keeps one point per bin in the order last taken, and fits the
// penalised B-spline by its own normal equations (exact integrals, its own
// basis and solver). The saved table must match it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_fly_compensation.h"
#include "admfly/adm_parameter_table.h"
#include "support/test_support.h"
#include "tests/admfly/fly_tables.h"
#include "trackercomp/adm_module.h"

namespace {

// Settings of the fixture table.
const std::vector<double> kKnots = {0, 2500, 5000, 7500, 10000, 12500, 15000, 17500, 20000};
const double kK[7] = {0, 1e9, 0, 1, 1e-6, 1, 1e-6};
constexpr double kWarmupMs = 10.0 * 1000.0;
constexpr double kHomeAgingMs = 7200.0 * 1000.0;
constexpr double kMinPosition = 100.0;
constexpr double kMaxPosition = 20000.0;
constexpr double kInterval = 250.0;
constexpr double kMaxSeed = 0.0;
constexpr double kMinSeed = 100000.0;

// The ADM of the synthetic tracker: zero offset plus an error curve (mm).
double admError(double d) { return 0.05 + 2e-6 * d - 5e-11 * d * d; }
double admOf(double ifm) { return ifm + 0.4 + admError(ifm); }

// Minimum intensity of the fixture's table, linear between its entries.
double intensityLimit(double d) {
  return d <= 20000.0 ? 0.6 + (0.4 - 0.6) * d / 20000.0 : 0.4 + (0.2 - 0.4) * (d - 20000.0) / 40000.0;
}

struct Station {
  double ifm;
  int samples;
  double homeAgeMs = 0.0;
  double intensity = 1.0;
  std::vector<int> invalidAt = {};
};

struct Point {
  double ifm;
  double adm;
  double error;
};

// ---- the model ---------------------------------------------------------------

// The uniform cubic B-spline on [0, 4) and its derivatives, piece by piece.
double cardinal(double s, int derivative) {
  if (s < 0.0 || s >= 4.0) return 0.0;
  if (s < 1.0) {
    const double v[] = {s * s * s / 6, s * s / 2, s};
    return v[derivative];
  }
  if (s < 2.0) {
    const double v[] = {(-3 * s * s * s + 12 * s * s - 12 * s + 4) / 6, -1.5 * s * s + 4 * s - 2,
                        -3 * s + 4};
    return v[derivative];
  }
  if (s < 3.0) {
    const double v[] = {(3 * s * s * s - 24 * s * s + 60 * s - 44) / 6, 1.5 * s * s - 8 * s + 10,
                        3 * s - 8};
    return v[derivative];
  }
  const double u = 4.0 - s;
  const double v[] = {u * u * u / 6, -u * u / 2, u};
  return v[derivative];
}

// Basis j lives on the index knots j - 3 .. j + 1.
double basis(int j, double tau, int derivative) { return cardinal(tau - j + 3, derivative); }

double tauOf(double x) {
  const int n = static_cast<int>(kKnots.size()) - 1;
  int k = 0;
  while (k < n - 1 && x >= kKnots[static_cast<std::size_t>(k + 1)]) ++k;
  return k + (x - kKnots[static_cast<std::size_t>(k)]) /
                 (kKnots[static_cast<std::size_t>(k + 1)] - kKnots[static_cast<std::size_t>(k)]);
}

// Minimises sum (f(x) - y)^2 over the points inside the knots
//   + K1 * integral of f''(x)^2 dx
//   + K3 / h0^2 * f_tau(0)^2 + K4 * f(0)^2 + K5 / hn^2 * f_tau(n)^2 + K6 * f(n)^2.
std::vector<double> modelFit(const std::vector<Point>& points, double errorAtSmallest,
                             double errorAtLargest, double largest) {
  const int n = static_cast<int>(kKnots.size()) - 1;
  const int size = n + 3;
  std::vector<std::vector<double>> a(static_cast<std::size_t>(size),
                                     std::vector<double>(static_cast<std::size_t>(size), 0.0));
  std::vector<double> b(static_cast<std::size_t>(size), 0.0);
  auto addOuter = [&](double tau, int derivative, double weight) {
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] +=
            weight * basis(r, tau, derivative) * basis(c, tau, derivative);
      }
    }
  };
  // The second derivative is linear on each interval, so Simpson's rule
  // integrates the products exactly.
  for (int i = 0; i < n; ++i) {
    const double h = kKnots[static_cast<std::size_t>(i + 1)] - kKnots[static_cast<std::size_t>(i)];
    const double lambda = kK[1] / (h * h * h);
    addOuter(i, 2, lambda / 6);
    addOuter(i + 0.5, 2, lambda * 4 / 6);
    addOuter(i + 1.0, 2, lambda / 6);
  }
  const double h0 = kKnots[1] - kKnots[0];
  const double hn = kKnots[static_cast<std::size_t>(n)] - kKnots[static_cast<std::size_t>(n - 1)];
  addOuter(0.0, 1, kK[3] / (h0 * h0));
  addOuter(0.0, 0, kK[4]);
  addOuter(n, 1, kK[5] / (hn * hn));
  addOuter(n, 0, kK[6]);

  std::vector<std::pair<double, double>> data;
  for (const Point& p : points) data.emplace_back(p.adm, p.error);
  for (double x : {-3000.0, -2000.0, -1000.0}) data.emplace_back(x, errorAtSmallest);
  for (double x : {largest + 1000.0, largest + 2000.0, largest + 3000.0, 100000.0}) {
    data.emplace_back(x, errorAtLargest);
  }
  for (const auto& [x, y] : data) {
    if (x < kKnots.front() || x > kKnots.back()) continue;
    const double tau = tauOf(x);
    addOuter(tau, 0, 1.0);
    for (int r = 0; r < size; ++r) b[static_cast<std::size_t>(r)] += y * basis(r, tau, 0);
  }

  // Gaussian elimination with row exchanges.
  for (int c = 0; c < size; ++c) {
    int pivot = c;
    for (int r = c + 1; r < size; ++r) {
      if (std::fabs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
          std::fabs(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)])) {
        pivot = r;
      }
    }
    std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(pivot)]);
    std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
    for (int r = c + 1; r < size; ++r) {
      const double f = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] /
                       a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
      for (int k = c; k < size; ++k) {
        a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -=
            f * a[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
      }
      b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(size), 0.0);
  for (int r = size - 1; r >= 0; --r) {
    double sum = b[static_cast<std::size_t>(r)];
    for (int k = r + 1; k < size; ++k) {
      sum -= a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(k)];
    }
    x[static_cast<std::size_t>(r)] = sum / a[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)];
  }
  return x;
}

struct ModelRun {
  std::vector<int> results;  // expected AdmFlySet result per sample
  std::vector<Point> points;
  double errorAtSmallest = 0.0;
  double errorAtLargest = 0.0;
  double largest = kMaxSeed;
};

ModelRun model(const std::vector<Station>& stations) {
  ModelRun run;
  double homeOffset = 0.0;
  double timeMs = 0.0;
  for (const Station& station : stations) {
    const double ifm = station.ifm;
    const double adm = admOf(ifm);
    const bool seen = station.homeAgeMs <= kHomeAgingMs;
    const bool bright = station.intensity >= intensityLimit(ifm);
    int atRest = 0;             // samples the detector has seen at this station
    int collectFrom = 0;        // where the current collection started
    double releaseAt = 1e300;   // the hold ends with the first sample from here
    for (int i = 0; i < station.samples; ++i, timeMs += 100.0) {
      int result = -1;
      bool valid = true;
      for (int at : station.invalidAt) valid = valid && at != i;
      if (valid && seen) {
        const int a = atRest++;
        if (a >= collectFrom + 12 && timeMs >= releaseAt) {
          // The released sample is dropped, but the one remembered before
          // the hold takes its place: collection restarts as on arrival.
          collectFrom = a;
          releaseAt = 1e300;
        } else if (bright && (a == collectFrom + 10 || a == collectFrom + 11)) {
          if (a == collectFrom + 11) releaseAt = timeMs + 5000.0;
          if (!run.points.empty() && 155.0 < ifm && ifm < 165.0) homeOffset = adm - ifm;
          if (timeMs > kWarmupMs && kMinPosition < ifm && ifm < kMaxPosition) {
            const int bin = static_cast<int>((ifm - kMinPosition) / kInterval);
            std::vector<Point> kept;
            for (const Point& p : run.points) {
              if (static_cast<int>((p.ifm - kMinPosition) / kInterval) != bin) kept.push_back(p);
            }
            kept.push_back(Point{ifm, adm, adm - ifm - homeOffset});
            run.points = kept;
          }
          if (!run.points.empty()) result = 0;
        }
      }
      run.results.push_back(result);
    }
  }
  double smallest = kMinSeed;
  for (const Point& p : run.points) {
    if (p.adm > run.largest) {
      run.largest = p.adm;
      run.errorAtLargest = p.error;
    }
    if (p.adm < smallest) {
      smallest = p.adm;
      run.errorAtSmallest = p.error;
    }
  }
  return run;
}

// ---- the run -------------------------------------------------------------------

TEST(FlyRunTest, TheSavedTableMatchesAnIndependentModel) {
  const std::vector<Station> stations = {
      {3000.0, 30},                         // before the warm-up, nothing collected yet
      {160.0, 30},                          // home, but no points yet: no home offset
      {4000.0, 90},                         // warm-up passes during the hold
      {160.0, 15},                          // home: offset from here on
      {6000.0, 15, 0.0, 1.0, {3, 4}},       // two invalid samples
      {7000.0, 15, kHomeAgingMs + 100.0},   // home reference too old
      {8000.0, 15, 0.0, 0.3},               // too little light
      {9000.0, 15},  {12000.0, 15}, {15000.0, 15}, {18000.0, 15},
      {4000.0, 15},                         // replaces the point taken before the offset
      {21000.0, 15},                        // beyond MaxPosition: refit only
      {160.0, 15},                          // home again
  };
  const ModelRun expected = model(stations);
  ASSERT_EQ(expected.points.size(), 7u);

  tcsupport::TempDir dir;
  const std::string path = dir.file("fly.xml");
  tcsupport::writeFile(path, flytest::fixtureTable());
  std::vector<int> results;
  {
    CADMModule module;
    std::wstring wide = tcsupport::widen(path);
    ASSERT_EQ(module.AdmFlyInit(&wide[0]), 0);
    double timeMs = 0.0;
    for (const Station& station : stations) {
      for (int i = 0; i < station.samples; ++i, timeMs += 100.0) {
        bool valid = true;
        for (int at : station.invalidAt) valid = valid && at != i;
        results.push_back(module.AdmFlySet(timeMs, station.homeAgeMs, station.ifm,
                                           station.intensity, admOf(station.ifm), valid));
      }
    }
    EXPECT_EQ(module.AdmFlyUpdate(), 0);
    EXPECT_EQ(module.AdmFlyExit(), 0);
  }  // the destructor saves once more, with the same content
  EXPECT_EQ(results, expected.results);

  const char* section = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\";
  const std::vector<double> ifm = flytest::listInFile(path, (std::string(section) + "IfmDistance").c_str());
  const std::vector<double> adm = flytest::listInFile(path, (std::string(section) + "AdmDistance").c_str());
  const std::vector<double> error =
      flytest::listInFile(path, (std::string(section) + "RelativeError").c_str());
  ASSERT_EQ(ifm.size(), expected.points.size());
  ASSERT_EQ(adm.size(), expected.points.size());
  ASSERT_EQ(error.size(), expected.points.size());
  // Trimmed means of equal values and "%.14f" text: well within 1e-9 mm.
  for (std::size_t i = 0; i < ifm.size(); ++i) {
    EXPECT_NEAR(ifm[i], expected.points[i].ifm, 1e-9) << i;
    EXPECT_NEAR(adm[i], expected.points[i].adm, 1e-9) << i;
    EXPECT_NEAR(error[i], expected.points[i].error, 1e-9) << i;
  }
  EXPECT_EQ(error.back(), 0.0);  // the home point

  const char* curve = "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\";
  EXPECT_EQ(flytest::listInFile(path, (std::string(curve) + "PointNum").c_str()),
            std::vector<double>{8.0});
  EXPECT_EQ(flytest::listInFile(path, (std::string(curve) + "ParameterXi").c_str()), kKnots);
  const std::vector<double> coefficients =
      flytest::listInFile(path, (std::string(curve) + "ParameterYi").c_str());
  const std::vector<double> fitted = modelFit(expected.points, expected.errorAtSmallest,
                                              expected.errorAtLargest, expected.largest);
  ASSERT_EQ(coefficients.size(), fitted.size());
  // "%.8f" text: half a unit of 1e-8, plus the model's own rounding.
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    EXPECT_NEAR(coefficients[i], fitted[i], 1e-8) << i;
  }

  // The next start restores the points from the table and fits the same curve.
  CADMModule restarted;
  std::wstring wide = tcsupport::widen(path);
  ASSERT_EQ(restarted.AdmFlyInit(&wide[0]), 0);
  ASSERT_TRUE(restarted.flyCompensation->updated());
  const FlyCurve restored = restarted.flyCompensation->curve();
  ASSERT_EQ(restored.coefficients.size(), fitted.size());
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    EXPECT_NEAR(restored.coefficients[i], fitted[i], 1e-9) << i;
  }
}

}  // namespace
