// The field check's report: one self-contained HTML file for the customer.
//
// Everything is inside the file: the styles, the plots as inline SVG, no
// script and nothing to load from anywhere, so that it shows the same in
// any browser, offline, and prints on A4 as it shows. It holds the tracker
// and the files, the six values with their uncertainties and correlations,
// the two-face error of each target before and after the estimate, the
// survey's layout by distance and elevation and, with a maximum
// permissible error, the judgement of each target.
#ifndef TRACKERCOMP_TOOLS_FIELD_REPORT_H
#define TRACKERCOMP_TOOLS_FIELD_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "tools/field_check/field_check_view.h"

namespace tctools {

struct FieldReport {
  std::string device;   // the tracker's device number
  std::string prm;      // the files as messages show them
  std::string bspline;  // empty when none was given
  std::string survey;
  std::string generated;  // when the report was made (UTC), as shown
  std::size_t observations = 0;
  ZORVIN::FieldCheckOptions options;
  float fileRzt[kRztValues] = {};
  ZORVIN::FieldCheckResult result;
  std::vector<SurveyTarget> targets;
  std::optional<MaxPermissibleError> mpe;
};

std::string fieldReportHtml(const FieldReport& report);

// Text with the characters HTML gives a meaning (& < > ") escaped.
std::string htmlText(const std::string& text);

}  // namespace tctools

#endif
