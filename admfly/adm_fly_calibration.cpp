/*
 * Fits a B-spline curve to the errors between two distance readings and keeps it current as
 * samples arrive. Init reads the settings, stored points and knots from the parameter table and
 * makes a first fit if there are points. Set then feeds samples to the stable-point detector; a
 * stable point may renew the home offset, may join the points set, and leads to a refit. Save
 * writes the points back as text that Init can read again, and ExportCurve hands out a copy of the
 * fit. Init must succeed before Set, Save, ExportCurve or Disable have an effect.
 * FindFlyTableFaults stands apart and explains in messages what is missing or malformed in a
 * table.
 */
#include "admfly/adm_fly_calibration.h"

#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"

namespace {

// Paths start with a backslash and the root's name; elementName relies on that leading backslash
// when it skips the root.
const char kSection[] = "\\AdmParameterTable\\AdmFlyCalibration";
const char kLimitDistances[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\AdmDistance";
const char kLimitIntensities[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\AdmIntensity";
const char kChangeRange[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\ChangeRange";
const char kStableRange[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\StableRange";
const char kBufferSize[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\BufferSize";
const char kWindowSize[] = "\\AdmParameterTable\\AdmFlyCalibration\\StablePoint\\WindowSize";
const char kWarmupTime[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\WarmupTime";
const char kHomeAging[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\HomeAging";
const char kMinPosition[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\MinPosition";
const char kMaxPosition[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\MaxPosition";
const char kInterval[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\Interval";
const char kAdditionPoint[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\AdditionPoint";
const char kStoredIfm[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\IfmDistance";
const char kStoredAdm[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\AdmDistance";
const char kStoredError[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\RelativeError";
const char kKnots[] = "\\AdmParameterTable\\AdmFlyCalibration\\SplineBCurveFittingRE\\ParameterXi";
const char kFitWeights[] = "\\AdmParameterTable\\AdmFlyCalibration\\SplineBCurveFittingRE\\ParameterK";

// The home nest: a stable point whose sample lies strictly inside this
// window of IFM distance (mm) renews the home offset.
constexpr double kHomeWindowLow = 155.0;
constexpr double kHomeWindowHigh = 165.0;
// SplineBCurveFit reads K[1] .. K[6].
constexpr std::size_t kFitWeightCount = 7;

// Reads values of the table, remembering whether anything it needed was
// missing.
class SectionReader {
 public:
  // The reader keeps a reference, so the table must outlive it. Reading goes on after a missing
  // value, with an empty list or 0 in its place, so complete() has to be asked after the last read
  // and before the values are used.
  explicit SectionReader(const CAdmParameterTable& table) : table_(table) {}

  // A list: the element must exist; without text it is empty.
  std::vector<double> list(const char* path) {
    std::vector<double> values;
    if (table_.HasElement(path) != 1) {
      complete_ = false;
      return values;
    }
    ParseList(table_.GetText(path), values);
    return values;
  }

  // A scalar: the element and its text must exist.
  double scalar(const char* path) {
    const char* text = table_.GetText(path);
    if (text == nullptr) {
      complete_ = false;
      return 0.0;
    }
    return tcplat::parseDouble(text);
  }

  // A scalar of which the integer part (truncated toward zero) is a size;
  // 0 when it is below 1 or beyond the int range, which the rings refuse.
  int size(const char* path) {
    const double value = scalar(path);
    // The negated test also turns NaN into 0, and the upper bound keeps the cast defined. For
    // example 20.9 gives 20, while 0.5 and 2147483648 give 0.
    if (!(value >= 1.0 && value < 2147483648.0)) return 0;
    return static_cast<int>(value);
  }

  // A list that may be absent: a missing element reads as an empty list.
  std::vector<double> optionalList(const char* path) {
    // complete_ is left alone here, so an absent optional setting does not make Init refuse the
    // table.
    std::vector<double> values;
    ParseList(table_.GetText(path), values);
    return values;
  }

  bool complete() const { return complete_; }

 private:
  const CAdmParameterTable& table_;
  bool complete_ = true;
};

const char kCompensationSection[] = "\\AdmParameterTable\\AdmFlyCompensation";

// What Init reads, for the check of a table: each path with how it is read.
enum class Reading { kList, kScalar, kOptionalList };
// Pairs a path with the reader method Init uses for it. The kinds differ in what counts as a
// fault: a list may be empty, a scalar must be one word, and an optional list may be absent
// altogether.
struct TableSetting {
  const char* path;
  Reading reading;
};
// This must stay in step with the reads in Init: a setting added there needs an entry here, or its
// absence makes Init fail without a finding that names it. Findings come out in this order. The
// two sizes are listed as scalars because SectionReader::size reads them through scalar().
const TableSetting kSettings[] = {
    {kLimitDistances, Reading::kList},    {kLimitIntensities, Reading::kList},
    {kChangeRange, Reading::kScalar},     {kStableRange, Reading::kScalar},
    {kBufferSize, Reading::kScalar},      {kWindowSize, Reading::kScalar},
    {kWarmupTime, Reading::kOptionalList}, {kHomeAging, Reading::kOptionalList},
    {kMinPosition, Reading::kScalar},     {kMaxPosition, Reading::kScalar},
    {kInterval, Reading::kScalar},        {kAdditionPoint, Reading::kList},
    {kStoredIfm, Reading::kList},         {kStoredAdm, Reading::kList},
    {kStoredError, Reading::kList},       {kKnots, Reading::kList},
    {kFitWeights, Reading::kList},
};

// "<StablePoint><ChangeRange>" for a path below the root.
std::string elementName(const char* path) {
  // The root is dropped and each later component is put in angle brackets, so kChangeRange gives
  // "<AdmFlyCalibration><StablePoint><ChangeRange>". A path of the root alone gives an empty
  // string.
  std::string name;
  const std::string text(path);
  std::size_t start = text.find('\\', 1);  // past the root's component
  while (start != std::string::npos) {
    const std::size_t end = text.find('\\', start + 1);
    name += "<" + text.substr(start + 1, end == std::string::npos ? end : end - start - 1) + ">";
    start = end;
  }
  return name;
}

// The words of a value's text, split as ParseList splits them.
std::vector<std::string> wordsOf(const char* text) {
  // Runs of separators yield no empty words: "1, 2" gives "1" and "2". The loop handles the
  // terminating zero before it stops, so that the last word is stored too. Null text gives no
  // words, the same as empty text.
  std::vector<std::string> words;
  if (text == nullptr) return words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ',' || *p == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

// An empty list passes, so Init tests the knot count separately. The negated comparison refuses
// equal neighbours: 0, 1, 1 fails at the third value.
bool strictlyAscendingFinite(const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) return false;
    if (i > 0 && !(values[i - 1] < values[i])) return false;
  }
  return true;
}

// Each value in "%.14f" followed by one space, the last one included.
std::string calibrationList(const std::vector<FlyPoint>& points, double FlyPoint::*field) {
  // The member pointer selects which field is written, so three calls over the same points give
  // three lists whose entries match by position. A value of 1.5 becomes "1.50000000000000 ".
  std::string text;
  for (const FlyPoint& point : points) text += tcplat::formatString("%.14f ", point.*field);
  return text;
}

}  // namespace

// Appends to findings without clearing it and changes nothing in the table. It judges presence and
// number syntax; how many seeds, knots and fit weights there are, and whether the knots ascend, is
// tested in Init.
void FindFlyTableFaults(const CAdmParameterTable& table, const std::string& file,
                        std::vector<ZORVIN::LoadFinding>& findings) {
  const auto add = [&](int line, std::string message) {
    findings.push_back({file, line, ZORVIN::kFindingError, std::move(message)});
  };
  for (const char* section : {kSection, kCompensationSection}) {
    if (table.HasElement(section) == 1) continue;
    add(table.LineOf("\\AdmParameterTable"),
        "the table has no " + elementName(section) +
            " element; the fly calibration cannot run on it");
  }
  // Without the section every required setting would be reported as missing too, so the one
  // finding above has to do.
  if (table.HasElement(kSection) != 1) return;
  for (const TableSetting& setting : kSettings) {
    const std::string name = elementName(setting.path);
    if (table.HasElement(setting.path) != 1) {
      if (setting.reading != Reading::kOptionalList) {
        add(table.LineOf(kSection), "the table has no " + name + " setting; the fly calibration "
                                    "cannot run without it");
      }
      continue;
    }
    const int line = table.LineOf(setting.path);
    const std::vector<std::string> words = wordsOf(table.GetText(setting.path));
    if (setting.reading == Reading::kScalar && words.size() != 1) {
      add(line, name + (words.empty() ? std::string(" is empty")
                                      : " holds " + std::to_string(words.size()) + " values") +
                    "; it must be one number");
      continue;
    }
    // The first bad word ends the check of this setting, so a garbled list gives one finding
    // instead of hundreds. The position in the message counts from 0, and the quoted word is cut
    // to 40 characters.
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (IsNumberToken(words[i])) continue;
      std::string word = words[i].substr(0, 40);
      add(line, name + (setting.reading == Reading::kScalar
                            ? std::string()
                            : " value " + std::to_string(i)) +
                    ": '" + word + "' is not a number (it would read as 0)");
      break;
    }
  }
}

// Returns 1 when the table was taken over, even if it says "disable" or the first fit failed. A
// refused table leaves the detector, points, knots and coefficients as they were but clears
// initialised_, so Set, Save and ExportCurve return 0 until a later Init succeeds. While disabled_
// is set the table is not read at all.
int CAdmFlyCalibration::Init(CAdmParameterTable& table) {
  if (disabled_) return 0;
  try {
    SectionReader reader(table);
    int disableValue = 0;
    const bool haveSection = table.GetIntAttribute(kSection, "disable", &disableValue) == 1;

    CStablePoint::Settings detectorSettings;
    detectorSettings.limitDistances = reader.list(kLimitDistances);
    detectorSettings.limitIntensities = reader.list(kLimitIntensities);
    detectorSettings.changeRange = reader.scalar(kChangeRange);
    detectorSettings.stableRange = reader.scalar(kStableRange);
    detectorSettings.bufferSize = reader.size(kBufferSize);
    detectorSettings.windowSize = reader.size(kWindowSize);

    // Without a value the two times keep what they held (7200 s at first).
    const std::vector<double> warmup = reader.optionalList(kWarmupTime);
    const std::vector<double> homeAging = reader.optionalList(kHomeAging);
    CPointsSet::Settings pointsSettings;
    pointsSettings.minPosition = reader.scalar(kMinPosition);
    pointsSettings.maxPosition = reader.scalar(kMaxPosition);
    pointsSettings.interval = reader.scalar(kInterval);
    const std::vector<double> seeds = reader.list(kAdditionPoint);
    const std::vector<double> storedIfm = reader.list(kStoredIfm);
    const std::vector<double> storedAdm = reader.list(kStoredAdm);
    const std::vector<double> storedError = reader.list(kStoredError);

    std::vector<double> knots = reader.list(kKnots);
    std::vector<double> fitWeights = reader.list(kFitWeights);

    // The size tests come before the indexed reads they protect: seeds[0] and seeds[1] below, and
    // the fit weights up to K[6] in the fit. The upper limit on the knot count keeps its cast to
    // int in range.
    bool usable = haveSection && reader.complete() && seeds.size() >= 2 && knots.size() >= 2 &&
                  knots.size() <= 0x7FFFFFF0u && strictlyAscendingFinite(knots) &&
                  fitWeights.size() >= kFitWeightCount;
    if (usable) {
      // The larger seed comes first in the list, the smaller one second.
      pointsSettings.maxSeed = seeds[0];
      pointsSettings.minSeed = seeds[1];
    }
    // Both configurations are built aside and take over only when both
    // are accepted, so a refused table changes neither.
    CStablePoint detector = detector_;
    CPointsSet pointsSet;
    usable = usable && detector.Configure(detectorSettings) &&
             pointsSet.Configure(pointsSettings, storedIfm, storedAdm, storedError);
    if (!usable) {
      initialised_ = false;
      fitValid_ = false;
      return 0;
    }
    // Consecutive knots bound one interval, and a cubic spline has three more coefficients than
    // intervals: 11 knots give 10 intervals and 13 coefficients. The vector is allocated here,
    // before the first member changes, so that running out of memory cannot leave a half-replaced
    // configuration.
    const int intervalCount = static_cast<int>(knots.size()) - 1;
    std::vector<double> coefficients(static_cast<std::size_t>(intervalCount) + 3, 0.0);

    // Nothing below allocates except the refit, which reports memory
    // failure by its result.
    disabled_ = disableValue != 0;
    detector_ = std::move(detector);
    if (!warmup.empty()) warmupTime_ = warmup[0];
    if (!homeAging.empty()) homeAging_ = homeAging[0];
    pointsSet_ = std::move(pointsSet);
    intervalCount_ = intervalCount;
    knots_.swap(knots);
    coefficients_.swap(coefficients);
    fitWeights_.swap(fitWeights);

    // A fit from an earlier table must not survive a table without points.
    fitValid_ = false;
    // A failed fit does not fail Init: the points stay, and the next stable point given to Set
    // tries again.
    if (pointsSet_.count() > 0 && refit()) fitValid_ = true;
    initialised_ = true;
    return 1;
  } catch (const std::bad_alloc&) {
    // Running out of memory switches the calibration off, so later Init and Set calls return 0 at
    // once until Disable clears the flag.
    disabled_ = true;
    return 0;
  }
}

// Fits the curve to the current points and writes into coefficients_ in place. It leaves fitValid_
// to its callers, which set it on success.
bool CAdmFlyCalibration::refit() {
  if (pointsSet_.BuildFitData(fitPairs_) != 1) return false;
  // fitPairs_ holds two numbers per point, and the weights of 1.0 make the points count equally.
  const std::size_t pairCount = fitPairs_.size() / 2;
  try {
    pointWeights_.assign(pairCount, 1.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return SplineBCurveFit(intervalCount_, knots_.data(), coefficients_.data(),
                         static_cast<int>(pairCount), fitPairs_.data(), pointWeights_.data(),
                         fitWeights_.data()) == 1;
}

// Returns 1 when a stable point was found and the curve refitted. A 0 does not mean that nothing
// changed: the home offset may have been renewed and the point added before the refit failed.
// Times in the sample are in milliseconds and the settings in seconds, hence the factors of 1000:
// a warm-up of 7200 s admits points with a time above 7200000.
int CAdmFlyCalibration::Set(const FlySample& sample) {
  if (!initialised_ || disabled_) return 0;
  // A HomeAging of 1 s or less turns the home-age test off.
  if (homeAging_ > 1.0 && sample.homeAge > homeAging_ * 1000.0) return 0;
  if (detector_.AddSample(sample) != 1) return 0;
  double x = 0.0;
  double y = 0.0;
  detector_.GetStablePoint(x, y);

  // After Purge the old curve has no points behind it, so it stops being valid here unless the
  // refit below succeeds.
  if (pointsSet_.count() == 0) {
    fitValid_ = false;
  } else if (kHomeWindowLow < sample.ifmDistance && sample.ifmDistance < kHomeWindowHigh) {
    homeOffset_ = y - x;
  }
  if (sample.time > warmupTime_ * 1000.0) {
    // The home offset is renewed before this line, so a point that renews it gets an error of 0.
    // With x = 160.00 and y = 160.02 at home the offset is 0.02; a later point at x = 1000.00 and
    // y = 1000.05 then has an error of 0.03.
    const double relativeError = y - x - homeOffset_;
    pointsSet_.AddPoint(x, y, relativeError);
  }
  // The curve is refitted after every stable point, also when the point was
  // not taken (before the warm-up time, or outside the position range).
  if (!refit()) return 0;
  fitValid_ = true;
  return 1;
}

// The "disable" attribute is written only if the last Disable call asked for it to persist. While
// disabled, the stored points in the table are left as they are.
int CAdmFlyCalibration::Save(CAdmParameterTable& table) {
  if (!initialised_) return 0;
  if (disabled_) {
    if (!persist_) return 0;
    return table.SetIntAttribute(kSection, "disable", 1);
  }
  if (persist_ && table.SetIntAttribute(kSection, "disable", 0) != 1) return 0;
  std::vector<FlyPoint> points;
  // With no points exported the stored lists stay untouched, and the call counts as a success only
  // if it wrote the attribute above.
  if (pointsSet_.Export(points) != 1) return persist_ ? 1 : 0;
  try {
    // The three texts are built before the first SetText, so a failed allocation here cannot leave
    // the table with lists of different lengths.
    const std::string ifm = calibrationList(points, &FlyPoint::ifmDistance);
    const std::string adm = calibrationList(points, &FlyPoint::admDistance);
    const std::string error = calibrationList(points, &FlyPoint::relativeError);
    if (table.SetText(kStoredIfm, ifm.c_str()) == nullptr ||
        table.SetText(kStoredAdm, adm.c_str()) == nullptr ||
        table.SetText(kStoredError, error.c_str()) == nullptr) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// The fit and fitValid_ are kept, so ExportCurve goes on giving the last curve until Set meets the
// next stable point.
int CAdmFlyCalibration::Purge() {
  pointsSet_.Clear();
  return 1;
}

int CAdmFlyCalibration::ExportCurve(FlyCurve& curve) const {
  if (!initialised_ || !fitValid_) return 0;
  try {
    // The copy is built aside and moved, so curve is unchanged when memory runs out. disabled_ is
    // not consulted: a disabled calibration still exports a valid curve.
    FlyCurve exported;
    exported.n = intervalCount_;
    exported.knots = knots_;
    exported.coefficients = coefficients_;
    curve = std::move(exported);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Does not touch the points or the curve, so enabling again resumes with them. The table changes
// only at the next Save.
void CAdmFlyCalibration::Disable(bool disabled, bool persist) {
  if (!initialised_) return;
  disabled_ = disabled;
  persist_ = persist;
}
