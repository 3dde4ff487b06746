// The XML ADM parameter table read for planning, checking and plotting,
// with the parser and the list reading of the fly calibration itself, so
// that what a program shows is what the calibration would take.
#include "trackercomp/fly_table.h"

#include <tinyxml.h>

#include <initializer_list>
#include <new>
#include <string>

#include "admfly/adm_fly_calibration.h"
#include "admfly/adm_parameter_table.h"
#include "platform/platform.h"
#include "platform/text_lines.h"
#include "trackercomp/result_codes.h"

namespace ZORVIN {

namespace {

// The element under `root` along the names, or null.
const TiXmlElement* find(const TiXmlElement* root, std::initializer_list<const char*> names) {
  // Only the first child of each name is followed, with no second try among siblings. A null
  // `root` is allowed and gives null, so lookups can be chained without checks in between.
  const TiXmlElement* element = root;
  for (const char* name : names) {
    if (element == nullptr) return nullptr;
    element = element->FirstChildElement(name);
  }
  return element;
}

// A missing element and one that TinyXML gives no text for both become an empty string, so the
// list reading gets a real pointer in either case.
std::string textOf(const TiXmlElement* element) {
  if (element == nullptr) return std::string();
  const char* text = element->GetText();
  return text == nullptr ? std::string() : std::string(text);
}

// Whatever ParseList leaves in `values` is the result. No failure is reported here, so a caller
// can judge a list only by its values and length.
std::vector<double> listOf(const TiXmlElement* element) {
  std::vector<double> values;
  ParseList(textOf(element).c_str(), values);
  return values;
}

// The fallback stands in for a list without values, not for a stored 0: values 5 and 9 give 5, a
// single 0 gives 0.
double scalarOf(const TiXmlElement* element, double fallback) {
  const std::vector<double> values = listOf(element);
  return values.empty() ? fallback : values.front();
}

// A missing attribute, or one that TinyXML cannot read as an integer, leaves the section enabled;
// 1 and 2 both disable it.
bool disabled(const TiXmlElement* element) {
  int value = 0;
  return element != nullptr && element->QueryIntAttribute("disable", &value) == TIXML_SUCCESS &&
         value != 0;
}

bool blank(const std::string& bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Parses `bytes` into `document`; false with the one finding of a text that
// is no table. The root then holds both sections.
bool parse(TiXmlDocument& document, const std::string& bytes, const std::string& name,
           std::vector<LoadFinding>& findings) {
  const auto refuse = [&](int line, std::string message) {
    findings.push_back({name, line, kFindingError, std::move(message)});
    return false;
  };
  if (blank(bytes)) return refuse(0, "is empty");
  // The calibration's own load refuses such a text before parsing it.
  if (const std::size_t at = tcplat::longLineAt(bytes); at != std::string::npos) {
    return refuse(tcplat::lineAt(bytes, at), tcplat::longLineMessage());
  }
  XmlRefusal refusal;
  // Nested too deep or too large: refused before TinyXML parses it.
  if (!ParseXmlText(document, bytes, &refusal) && !document.Error()) {
    // Reached only when the text was turned down without a TinyXML error. With an error set,
    // control falls through to the branches below, which can name the row.
    return refuse(refusal.line, refusal.message);
  }
  // TinyXML calls text without any element an empty document.
  if (document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    return refuse(0, "is not XML (no element in it)");
  }
  // Has to stay behind the empty-document test, since that case sets Error() too and would be
  // reported here as invalid XML.
  if (document.Error()) {
    return refuse(document.ErrorRow(), std::string("not valid XML: ") + document.ErrorDesc());
  }
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return refuse(0, "has no root element");
  // Only the presence of the two sections is required. Elements missing inside them are no error
  // and are read as empty lists or fallbacks.
  if (root->FirstChildElement("AdmFlyCalibration") == nullptr ||
      root->FirstChildElement("AdmFlyCompensation") == nullptr) {
    return refuse(0,
                  "is not an ADM parameter table (no AdmFlyCalibration and AdmFlyCompensation "
                  "elements)");
  }
  return true;
}

// Needs a non-null root, which parse() guarantees when it returns true. Nothing is reported from
// here: null elements pass through find() and the list helpers.
void readSections(const TiXmlElement* root, FlyTable& table) {
  const TiXmlElement* calibration = root->FirstChildElement("AdmFlyCalibration");
  const TiXmlElement* compensation = root->FirstChildElement("AdmFlyCompensation");
  table.calibrationDisabled = disabled(calibration);
  table.compensationDisabled = disabled(compensation);
  const TiXmlElement* stable = find(calibration, {"StablePoint"});
  const TiXmlElement* points = find(calibration, {"PointsSet"});
  table.limitDistances = listOf(find(stable, {"AdmDistance"}));
  table.limitIntensities = listOf(find(stable, {"AdmIntensity"}));
  table.changeRange = scalarOf(find(stable, {"ChangeRange"}), 0.0);
  table.stableRange = scalarOf(find(stable, {"StableRange"}), 0.0);
  table.bufferSize = scalarOf(find(stable, {"BufferSize"}), 0.0);
  table.windowSize = scalarOf(find(stable, {"WindowSize"}), 0.0);
  // Without a value both ages count as 7200 seconds, two hours, whereas the other scalars fall
  // back to 0. A stored 0 is kept.
  table.warmupSeconds = scalarOf(find(points, {"WarmupTime"}), 7200.0);
  table.homeAgingSeconds = scalarOf(find(points, {"HomeAging"}), 7200.0);
  table.minPosition = scalarOf(find(points, {"MinPosition"}), 0.0);
  table.maxPosition = scalarOf(find(points, {"MaxPosition"}), 0.0);
  table.interval = scalarOf(find(points, {"Interval"}), 0.0);
  table.ifmDistance = listOf(find(points, {"IfmDistance"}));
  table.admDistance = listOf(find(points, {"AdmDistance"}));
  table.relativeError = listOf(find(points, {"RelativeError"}));
  // ParameterXi occurs in both sections. These knots go with the fit weights of the calibration;
  // the ones read further down go with the stored curve coefficients.
  table.calibrationKnots = listOf(find(calibration, {"SplineBCurveFittingRE", "ParameterXi"}));
  table.fitWeights = listOf(find(calibration, {"SplineBCurveFittingRE", "ParameterK"}));
  const TiXmlElement* curve = find(compensation, {"SplineBCurveFitting"});
  // The count is cut to its integer part, 12.9 becoming 12, and is not compared with the lists
  // beside it. FlyCurve::eval wants n + 1 knots and n + 3 coefficients for n intervals.
  table.curveIntervals = static_cast<int>(scalarOf(find(curve, {"PointNum"}), 0.0));
  table.curveKnots = listOf(find(curve, {"ParameterXi"}));
  table.curveCoefficients = listOf(find(curve, {"ParameterYi"}));
}

}  // namespace

// The caller's table is replaced as a whole or not at all: a refused text and exhausted storage
// both leave it as it was. Findings are appended, so earlier entries in the list survive.
int readFlyTable(const std::string& bytes, const std::string& name, FlyTable& table,
                 std::vector<LoadFinding>& findings) noexcept {
  try {
    TiXmlDocument document;
    if (!parse(document, bytes, name, findings)) return kResultNotLoaded;
    // Filled apart from `table`, because an allocation can still fail halfway through the lists.
    FlyTable read;
    readSections(document.RootElement(), read);
    table = std::move(read);
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kResultNoStorage;
  }
}

namespace {

// Examines the same bytes twice: first through the parameter table class, which supplies the
// refusals, then through the reading above, which supplies the conflicts between values that can
// each be read.
void collectFlyTableFaults(const std::string& bytes, const std::string& name,
                           std::vector<LoadFinding>& refusals,
                           std::vector<LoadFinding>& conflicts) {
  CAdmParameterTable library;
  // The fault search needs a loaded table. The second examination runs even after a failed load,
  // as long as the text parses.
  if (library.LoadBytes(bytes, name, &refusals) == 1) {
    FindFlyTableFaults(library, name, refusals);
  }
  TiXmlDocument document;
  // Takes the findings of the second parse and is dropped, so that the caller does not get them on
  // top of the refusals.
  std::vector<LoadFinding> unread;
  if (!parse(document, bytes, name, unread)) return;  // a refusal says why
  FlyTable table;
  readSections(document.RootElement(), table);
  const TiXmlElement* calibration = document.RootElement()->FirstChildElement("AdmFlyCalibration");
  const TiXmlElement* stable = find(calibration, {"StablePoint"});
  const TiXmlElement* points = find(calibration, {"PointsSet"});
  // A missing WindowSize reads as 0, which a negative BufferSize still
  // exceeds: the finding then names no line.
  if (table.windowSize > table.bufferSize) {
    // The element is looked up again only for its row. Equal sizes pass, and the comparison uses
    // the values before they are cut to integers, so 10.5 against 10 is a conflict.
    const TiXmlElement* window = find(stable, {"WindowSize"});
    conflicts.push_back(
        {name, window != nullptr ? window->Row() : 0, kFindingError,
         tcplat::formatString("<WindowSize> %g is larger than <BufferSize> %g: the fly "
                              "calibration can never find a stable point",
                              table.windowSize, table.bufferSize)});
  }
  // Entry k of each list belongs to one stored point, and CPointsSet::Configure takes only as many
  // as the shortest list has: lengths 5, 5 and 4 would load four points. A missing list counts as
  // length 0.
  if (table.ifmDistance.size() != table.admDistance.size() ||
      table.admDistance.size() != table.relativeError.size()) {
    const TiXmlElement* ifm = find(points, {"IfmDistance"});
    conflicts.push_back(
        {name, ifm != nullptr ? ifm->Row() : 0, kFindingError,
         "the stored points' lists differ in length: IfmDistance " +
             std::to_string(table.ifmDistance.size()) + ", AdmDistance " +
             std::to_string(table.admDistance.size()) + ", RelativeError " +
             std::to_string(table.relativeError.size()) + " values"});
  }
}

}  // namespace

// kResultOk means that the examination ran, not that the table is good; the verdict is in the two
// lists. After kResultNoStorage they may hold only part of the findings.
int findFlyTableFaults(const std::string& bytes, const std::string& name,
                       std::vector<LoadFinding>& refusals,
                       std::vector<LoadFinding>& conflicts) noexcept {
  try {
    collectFlyTableFaults(bytes, name, refusals, conflicts);
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kResultNoStorage;
  }
}

}  // namespace ZORVIN
