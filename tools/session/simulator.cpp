/*
 * Produces an artificial session by running the compensation chain backwards: from a known true
 * distance it adds back what each stage would remove, plus drift, noise and a periodic fly error.
 * chainParametersOf takes the chain's settings from a module, defaultPlan picks distances that
 * suit them, and simulateSession walks a SessionBuilder through measuring, an optional fly run,
 * more measuring and an optional birdbath rest. The builder owns the clock and the noise
 * generator, so the order of its calls decides both time stamps and random values. Each finished
 * sample goes to the sink.
 */
#include "tools/session/simulator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "trackercomp/adm_module.h"
#include "trackercomp/landform.h"

namespace tctools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCountsPerVolt = 32768.0 / 2.5;

// Normal deviates from the exactly specified mt19937, so that a seed gives
// the same session with every standard library.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : generator_(seed) {}
  // Box-Muller makes two independent deviates from two uniform draws; the second is kept unscaled,
  // because the next call may ask for another sigma. Adding or removing any call therefore shifts
  // every later value of a seeded session.
  double normal(double sigma) {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_ * sigma;
    }
    // The added half keeps u1 strictly between 0 and 1, so the logarithm stays finite: the
    // smallest u1 is 0.5 / 2^32, which limits the radius to about 6.76.
    const double u1 = (static_cast<double>(generator_()) + 0.5) / 4294967296.0;
    const double u2 = (static_cast<double>(generator_()) + 0.5) / 4294967296.0;
    const double radius = std::sqrt(-2.0 * std::log(u1));
    spare_ = radius * std::sin(2.0 * kPi * u2);
    haveSpare_ = true;
    return radius * std::cos(2.0 * kPi * u2) * sigma;
  }

 private:
  std::mt19937 generator_;
  double spare_ = 0.0;
  bool haveSpare_ = false;
};

bool hasSurface(const ChainParameters& chain) {
  return chain.landform != nullptr && chain.landform->nx >= 1 && chain.landform->ny >= 1 &&
         !chain.landform->knotsX.empty();
}

// Zxy reads intensity and distance from the first two elements and leaves the height in the third.
// A point it does not accept counts as zero correction, as does a missing surface.
double surfaceAt(const ChainParameters& chain, double intensity, double distance) {
  if (!hasSurface(chain)) return 0.0;
  double point[3] = {intensity, distance, 0.0};
  return chain.landform->Zxy(point) == 1 ? point[2] : 0.0;
}

// The distance before the surface stage: the module subtracts the surface
// evaluated at the distance it receives, so solve d = target + z(I, d).
double beforeSurface(const ChainParameters& chain, double intensity, double target) {
  double d = target;
  // Fixed-point iteration, which settles quickly while the surface is nearly flat in distance.
  // With z = 0.01 d and a target of 1000 the passes give 1010, 1010.1, 1010.101 and so on.
  for (int i = 0; i < 6; ++i) d = target + surfaceAt(chain, intensity, d);
  return d;
}

struct DistanceRange {
  double low;
  double high;
};

DistanceRange surfaceDistances(const ChainParameters& chain) {
  if (!hasSurface(chain)) return {500.0, 12000.0};
  const JSplineBLandform& s = *chain.landform;
  double low = s.gridY.front();
  double high = s.gridY.front();
  for (double y : s.gridY) {
    low = std::min(low, y);
    high = std::max(high, y);
  }
  return {low, high};
}

// A plausible intensity for a distance: far targets return less light.
// With a surface, the value is kept inside the grid row at that distance.
double intensityFor(const ChainParameters& chain, double distance) {
  const DistanceRange range = surfaceDistances(chain);
  const double span = std::max(1.0, range.high - range.low);
  const double farness = std::clamp((distance - range.low) / span, 0.0, 1.0);
  if (!hasSurface(chain)) return std::clamp(2.2 - 1.6 * farness, 0.3, 2.4);
  const JSplineBLandform& s = *chain.landform;
  // The grid is stored row by row, nx + 1 points to a row and ny + 1 rows, so point i of row j
  // sits at j * columns + i.
  const int columns = s.nx + 1;
  // The row whose mean distance is nearest, and its intensity span.
  int bestRow = 0;
  double bestGap = 1e300;
  for (int j = 0; j <= s.ny; ++j) {
    double sum = 0.0;
    for (int i = 0; i < columns; ++i) sum += s.gridY[j * columns + i];
    const double gap = std::abs(sum / columns - distance);
    if (gap < bestGap) {
      bestGap = gap;
      bestRow = j;
    }
  }
  const double low = s.gridX[bestRow * columns];
  const double high = s.gridX[bestRow * columns + s.nx];
  // The first choice slides from 0.75 of the row's span at the near end to 0.3 at the far end; the
  // others are tried only if the surface rejects it. On a row from 0.4 to 2.4 V with farness 0.5
  // the fraction is 0.525, giving 1.45 V.
  for (double fraction : {0.75 - 0.45 * farness, 0.5, 0.3, 0.7}) {
    const double intensity = low + (high - low) * fraction;
    double point[3] = {intensity, distance, 0.0};
    if (s.Zxy(point) == 1) return intensity;
  }
  return low + (high - low) * 0.5;
}

float countsOf(double volts) { return static_cast<float>(volts * kCountsPerVolt); }

class SessionBuilder {
 public:
  // Each sample goes to `sink`; without one, only the time advances (the
  // session's timing is that of the samples, whatever their values).
  SessionBuilder(const SimulationPlan& plan, const TruthModel& truth, const ChainParameters& chain,
                 const SampleSink* sink)
      : plan_(plan),
        truth_(truth),
        chain_(chain),
        sink_(sink),
        noise_(plan.seed),
        stepMs_(1000.0 / std::max(0.1, plan.rateHz)) {
    // The first visit falls due after half an interval: with a visit every 10 minutes, at 300000
    // ms.
    nextReferenceMs_ = plan.referenceEveryMinutes * 60000.0 * 0.5;
    const float* p = chain.opticalRef;
    referenceIntensity_ = intensityFor(chain, p[0] > 0.0f ? p[0] : 1000.0);
  }

  SimulatedSession& session() { return session_; }
  double now() const { return timeMs_; }

  // Time moves in whole sample steps, so a hold can overrun by part of one: 0.25 s at 10 Hz emits
  // three samples and takes 300 ms. The small jitter is part of the true distance, not a measuring
  // error.
  void hold(double distance, double seconds, bool withIfm) {
    const double end = timeMs_ + seconds * 1000.0;
    while (timeMs_ < end) signal(distance + noise_.normal(0.0003), withIfm);
  }

  // The last sample stops short of the target, and equal ends emit nothing; the hold that follows
  // supplies the samples at rest. From 1000 to 2000 at 500 mm/s and 10 Hz there are 20 samples,
  // the last at 1950.
  void move(double from, double to, double speed, bool withIfm) {
    const double seconds = std::abs(to - from) / std::max(1.0, speed);
    const double start = timeMs_;
    const double end = timeMs_ + seconds * 1000.0;
    while (timeMs_ < end) {
      const double f = (timeMs_ - start) / std::max(1.0, end - start);
      signal(from + (to - from) * f, withIfm);
    }
  }

  // A visit to the optical reference when one is due.
  void referenceIfDue() {
    if (plan_.referenceEveryMinutes <= 0.0 || timeMs_ < nextReferenceMs_) return;
    const double end = timeMs_ + plan_.referenceDwellSeconds * 1000.0;
    while (timeMs_ < end) reference();
    ++session_.referenceVisits;
    // Counted from the end of this visit, so a visit delayed by a fly run is made once afterwards
    // and missed ones do not pile up.
    nextReferenceMs_ = timeMs_ + plan_.referenceEveryMinutes * 60000.0;
  }

  void resetHome() { homeResetMs_ = timeMs_; }

 private:
  double hours() const { return timeMs_ / 3600000.0; }

  AdmSample base(double temperature) {
    AdmSample s;
    s.timeMs = static_cast<std::uint32_t>(std::llround(timeMs_));
    s.temperatureV = static_cast<float>(temperature);
    const double tr = chain_.tempThreshold > 0.0f ? chain_.tempThreshold : 1.0;
    const double end = truth_.temperatureEnd * tr;
    const double crossing = (truth_.stableFraction - 0.04) * tr;
    // The rate falls linearly with temperature, equals thermRateBK at the crossing and reaches
    // zero at the final temperature. The crossing lies 0.04 of the threshold below the knee in
    // thermalErrorAt. If the final temperature is not above the crossing, the rate is zero, which
    // also avoids a division by zero.
    const double rate =
        end > crossing ? chain_.thermRateBK * (end - temperature) / (end - crossing) : 0.0;
    s.thermalRateCounts = countsOf(std::max(0.0, rate) + noise_.normal(0.0005));
    s.aux3 = 0.0f;
    s.aux4Counts = countsOf(1.2 + noise_.normal(0.002));
    s.aux5Counts = static_cast<float>(32768.0 * (21.0 + noise_.normal(0.05)) / 50.0);
    return s;
  }

  void signal(double trueDistance, bool withIfm) {
    if (sink_ == nullptr) {
      timeMs_ += stepMs_;
      return;
    }
    const double t = hours();
    // One noisy temperature serves both the reported reading and the thermal error added below;
    // separate draws would leave an error that the reading does not explain.
    const double temperature = temperatureAt(truth_, chain_, t) + noise_.normal(2e-5);
    AdmSample s = base(temperature);
    const double intensity =
        intensityFor(chain_, trueDistance) * (1.0 + noise_.normal(truth_.intensityNoise));
    s.intensityCounts = countsOf(intensity);
    // What the whole chain should give back: the truth with the errors it
    // cannot know about.
    const double compensated =
        trueDistance + flyErrorAt(truth_, trueDistance) + noise_.normal(truth_.distanceNoiseMm);
    double d = compensated;
    if (chain_.birdbathSwitch) d += static_cast<double>(chain_.abcOffset) - chain_.abcInitialOffset;
    const double a = chain_.linearA;
    // Inverts d * (1 - a) - b. With a = 0.001 and b = 2, a wanted 997 becomes 999 / 0.999 = 1000,
    // and forwards 1000 * 0.999 - 2 is 997 again. linearA must not be 1.
    d = (d + chain_.linearB) / (1.0 - a);
    d += driftAt(truth_, t);
    d += chain_.smrOffset;
    // The order matters: the surface is solved for the distance that remains once the thermal
    // error is gone, so that error has to be added after this step.
    d = beforeSurface(chain_, intensity, d);
    d += thermalErrorAt(truth_, chain_, temperature);
    s.distanceMm = static_cast<float>(d);
    if (withIfm) {
      s.hasIfm = true;
      // The interferometer value carries its own noise but not the fly error, so the periodic
      // error shows up as the difference between the two distances.
      s.ifmMm = trueDistance + noise_.normal(truth_.ifmNoiseMm);
      s.homeAgeMs = std::max(0.0, timeMs_ - homeResetMs_);
    }
    s.hasTruth = true;
    s.trueMm = trueDistance;
    deliver(s);
  }

  // A reference sample gets only drift, surface and thermal error; the birdbath, linear and SMR
  // terms of a signal sample are left out, and no truth is attached.
  void reference() {
    if (sink_ == nullptr) {
      timeMs_ += stepMs_;
      return;
    }
    const double t = hours();
    const double temperature = temperatureAt(truth_, chain_, t) + noise_.normal(2e-5);
    AdmSample s = base(temperature);
    s.reference = true;
    const double intensity = referenceIntensity_ * (1.0 + noise_.normal(truth_.intensityNoise));
    s.intensityCounts = countsOf(intensity);
    const float* p = chain_.opticalRef;
    // The reference's own expansion, as the trend's error formula removes it.
    const double expansion =
        static_cast<double>(chain_.opticalSign * p[2]) * (p[0] + p[7]) * (temperature - p[1]);
    const double length =
        p[0] - expansion + driftAt(truth_, t) + noise_.normal(truth_.distanceNoiseMm);
    double d = beforeSurface(chain_, intensity, length);
    d += thermalErrorAt(truth_, chain_, temperature);
    s.distanceMm = static_cast<float>(d);
    s.hasTruth = false;
    deliver(s);
  }

  // The clock advances after the sink returns, so the next sample is stamped one step later.
  // Samples are counted here, which leaves sampleCount at zero in a run without a sink.
  void deliver(const AdmSample& s) {
    (*sink_)(s);
    ++session_.sampleCount;
    timeMs_ += stepMs_;
  }

  // The plan, truth, chain and sink are borrowed, so they must outlive the builder.
  const SimulationPlan& plan_;
  const TruthModel& truth_;
  const ChainParameters& chain_;
  const SampleSink* sink_;
  Noise noise_;
  SimulatedSession session_;
  double stepMs_;
  double timeMs_ = 0.0;
  double nextReferenceMs_ = 0.0;
  double homeResetMs_ = 0.0;
  double referenceIntensity_ = 1.5;
};

}  // namespace

ChainParameters chainParametersOf(const CADMModule& module) {
  ChainParameters chain;
  chain.tempThreshold = module.tempThreshold;
  chain.thermalWarming = module.thermalFactor1;
  chain.thermalStable = module.thermalFactor2;
  chain.thermRateBK = module.thermRateBK;
  chain.smrOffset = module.smrOffset;
  chain.linearA = module.linearA;
  chain.linearB = module.linearB;
  chain.abcOffset = module.abcOffset;
  chain.abcInitialOffset = module.abcInitialOffset;
  chain.birdbathSwitch = module.birdbathCalibSwitch;
  std::copy(module.orParams, module.orParams + 8, chain.opticalRef);
  chain.opticalSign = module.orSign;
  // A borrowed pointer: the module must stay alive, and keep this landform, as long as the result
  // is used. Null makes the surface helpers fall back to no correction.
  chain.landform = module.landformLoaded == 1 ? module.landform.get() : nullptr;
  return chain;
}

// Exponential approach from the start to the end temperature, both given as fractions of the
// threshold. With threshold 2, start 0.5 and end 1.1, one time constant gives 2 * (1.1 - 0.6 *
// 0.368), about 1.76.
double temperatureAt(const TruthModel& truth, const ChainParameters& chain, double hours) {
  const double tr = chain.tempThreshold > 0.0f ? chain.tempThreshold : 1.0;
  const double tau = std::max(1e-3, truth.warmUpMinutes / 60.0);
  return tr * (truth.temperatureEnd -
               (truth.temperatureEnd - truth.temperatureStart) * std::exp(-hours / tau));
}

double driftAt(const TruthModel& truth, double hours) {
  return truth.driftMmPerHour * hours + truth.driftSettleMm * (1.0 - std::exp(-hours / 0.3));
}

double flyErrorAt(const TruthModel& truth, double distanceMm) {
  return truth.flyWaveMm * std::sin(2.0 * kPi * distanceMm / truth.flyWavePeriodMm) +
         truth.flyRippleMm * std::sin(2.0 * kPi * distanceMm / truth.flyRipplePeriodMm);
}

double thermalErrorAt(const TruthModel& truth, const ChainParameters& chain, double temperature) {
  const double tr = chain.tempThreshold > 0.0f ? chain.tempThreshold : 1.0;
  const double knee = truth.stableFraction * tr;
  if (temperature < knee) return chain.thermalWarming * (temperature - tr);
  return chain.thermalWarming * (knee - tr) + chain.thermalStable * (temperature - knee);
}

SimulationPlan defaultPlan(const ChainParameters& chain, double flyStartMs, double minMm,
                           double maxMm, double intervalMm) {
  SimulationPlan plan;
  const DistanceRange range = surfaceDistances(chain);
  const double margin = (range.high - range.low) * 0.08;
  for (double f : {0.15, 0.55, 0.85, 0.35, 0.7}) {
    // Stations keep 8 percent of the range clear at both ends. For 500 to 12000 the margin is 920,
    // and the fraction 0.15 lands at 1420 + 9660 * 0.15 = 2869.
    plan.measureMm.push_back(range.low + margin + (range.high - range.low - 2 * margin) * f);
  }
  plan.fly.startMs = flyStartMs;
  if (intervalMm > 0.0 && maxMm > minMm) {
    // Every bin of the table, but not more than about forty rests.
    const double bins = std::floor((maxMm - minMm) / intervalMm);
    // A hundred bins give a stride of 3 and so 34 candidate stations, each in the middle of its
    // bin; those outside the surface's distances are dropped.
    const double every = std::max(1.0, std::ceil(bins / 40.0));
    for (double bin = 0.0; bin < bins; bin += every) {
      const double station = minMm + (bin + 0.5) * intervalMm;
      if (station > range.low && station < range.high) plan.fly.stationsMm.push_back(station);
    }
  }
  if (plan.fly.stationsMm.empty()) plan.fly.enabled = false;
  plan.hours = std::max(plan.hours, (flyStartMs / 3600000.0) + 0.5);
  return plan;
}

SimulatedSession simulateSession(const SimulationPlan& plan, const TruthModel& truth,
                                 const ChainParameters& chain) {
  std::vector<AdmSample> samples;
  const SampleSink keep = [&samples](const AdmSample& s) { samples.push_back(s); };
  SimulatedSession session = simulateSession(plan, truth, chain, &keep);
  session.samples = std::move(samples);
  return session;
}

SimulatedSession simulateSession(const SimulationPlan& plan, const TruthModel& truth,
                                 const ChainParameters& chain, const SampleSink* sink) {
  SessionBuilder builder(plan, truth, chain, sink);
  const double endMs = plan.hours * 3600000.0;
  double position = plan.measureMm.empty() ? 2000.0 : plan.measureMm.front();
  std::size_t next = 0;
  bool flyDone = !plan.fly.enabled;
  // Position and the next station are captured by reference, so measuring resumes after the fly
  // run where the cycle left off.
  auto measureUntil = [&](double limitMs) {
    while (builder.now() < limitMs) {
      builder.referenceIfDue();
      const double target = plan.measureMm.empty() ? position : plan.measureMm[next];
      next = plan.measureMm.empty() ? 0 : (next + 1) % plan.measureMm.size();
      builder.move(position, target, 500.0, false);
      position = target;
      const double remaining = (limitMs - builder.now()) / 1000.0;
      // The half-second minimum moves the clock even when the time left is negative or the move
      // emitted nothing, so the loop ends; the phase may overrun its limit slightly.
      builder.hold(position, std::max(0.5, std::min(plan.holdSeconds, remaining)), false);
    }
  };
  if (!flyDone) {
    measureUntil(plan.fly.startMs);
    const FlyRunPlan& fly = plan.fly;
    builder.move(position, fly.homeMm, 500.0, false);
    position = fly.homeMm;
    builder.session().flyStartMs = builder.now();
    // Reset only after arriving home, so the home age starts from zero with the first
    // interferometer sample.
    builder.resetHome();
    builder.hold(position, fly.restSeconds * 2.0, true);
    for (double station : fly.stationsMm) {
      builder.move(position, station, fly.speedMmPerSecond, true);
      position = station;
      builder.hold(position, fly.restSeconds, true);
    }
    builder.move(position, fly.homeMm, fly.speedMmPerSecond, true);
    position = fly.homeMm;
    builder.hold(position, fly.restSeconds * 2.0, true);
    builder.session().flyEndMs = builder.now();
  }
  // At least one more minute of measuring follows the fly run, even when the planned hours are
  // already used up.
  measureUntil(std::max(endMs, builder.now() + 60000.0));
  if (plan.birdbathMm > 0.0) {
    builder.move(position, plan.birdbathMm, 500.0, false);
    builder.session().birdbathStartMs = builder.now();
    builder.hold(plan.birdbathMm, plan.birdbathRestSeconds, false);
    builder.session().birdbathEndMs = builder.now();
  }
  builder.session().endMs = builder.now();
  return std::move(builder.session());
}

}  // namespace tctools
